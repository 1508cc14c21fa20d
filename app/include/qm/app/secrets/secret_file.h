// app/secrets/secret_file.h — a repository secret file as the vault keeps it: the repo_secret
// body read member by member with fallbacks, the content members every writer sets together,
// and the states a tracked file can be in on this device.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qm/app/secrets/secret_vocabulary.h"
#include "qm/core/util/secret.h"
#include "qm/core/vault/item.h"

namespace qm::app {

// The per-device value of a repo_secret item: the SHA-256 of the content that this device's
// disk and the vault last held alike.
inline constexpr std::string_view kSecretBase = "base_sha256";

// A second version of the content that the merge of pulled items kept beside the stored one.
struct SecretConflict {
  std::optional<std::int64_t> at;
  SecretBytes content;
  std::optional<std::string> edited_on;
};

struct SecretFile {
  std::optional<SecretConflict> conflict;
  std::string id;
  std::string repo_id;
  std::string path;
  SecretBytes content;
  std::string sha256;  // always of `content`; the body's own member is never trusted
  std::optional<std::string> owner_install_id;
  std::optional<std::string> owner_name;
  std::optional<std::string> edited_on;
  std::optional<std::string> notes;
  std::optional<std::uint32_t> mode;
  std::int64_t updated_at = 0;
  Scope scope = Scope::kAll;
  bool deleted = false;
};

// Never fails: a member that is missing or of another kind takes its fallback, so a damaged body
// still gives a record (content that is not base64 reads as empty).
SecretFile secret_file_from_item(const core::Item& item);

// Writes "content" (base64), "sha256", "size" and "edited_on" (this device's name) of the body.
void secret_content_fields(nlohmann::json& body, std::span<const std::uint8_t> content);

// True when the file is another installation's machine-local file.
bool secret_of_other_device(const SecretFile& file, std::string_view install_id);

// The state of one tracked file on this device, in wire order.
enum class SecretStateKind : std::uint8_t {
  kInSync,
  kLocalChanged,
  kVaultChanged,
  kConflict,
  kVaultConflict,
  kLocalDeleted,
  kNotCloned,
  kOtherDevice,
  kBlocked,
};

struct SecretState {
  SecretStateKind kind = SecretStateKind::kInSync;
  std::string reason;  // why a blocked file cannot be handled; empty for the other kinds
  friend bool operator==(const SecretState&, const SecretState&) = default;
};

// "in_sync", "local_changed", ...
std::string_view secret_state_name(SecretStateKind kind);

// Conflicts, deletions and refusals wait for the user; the other states do not.
bool secret_state_pending(SecretStateKind kind);

}  // namespace qm::app
