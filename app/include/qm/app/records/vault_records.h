// app/records/vault_records.h — the records of the vault, account and application commands.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qm/core/json/json_fields.h"
#include "qm/core/util/secret.h"

namespace qm::app {

enum class BiometricIssue : std::uint8_t { kNotEnrolled, kOffline, kLockout };
std::span<const std::string_view> wire_texts(BiometricIssue);

struct VaultStatus {
  bool initialized = false;
  bool unlocked = false;
  bool secret_key_on_device = false;
  bool biometric_supported = false;
  bool biometric_available = false;
  std::optional<BiometricIssue> biometric_issue;
  bool biometric_enabled = false;
  bool biometric_pending = false;
  bool password_required = false;
};

// The new vault's Secret Key and recovery code, in their display forms. Written only into a
// zeroing buffer.
struct RecoveryKit {
  static constexpr bool kHoldsSecret = true;
  SecretString secret_key;
  std::optional<SecretString> recovery_code;
};

// The Secret Key and the account's e-mail address. Written only into a zeroing buffer.
struct SecretKeyView {
  static constexpr bool kHoldsSecret = true;
  SecretString secret_key;
  std::optional<std::string> email;
};

struct SwitchResult {
  std::uint64_t imported = 0;
  std::uint64_t skipped_files = 0;
  std::filesystem::path backup_dir;
};

struct AppInfo {
  std::string version;
  std::optional<std::string> commit;
  bool debug = false;
  std::string os;
  std::string arch;
  std::filesystem::path data_dir;
  std::optional<std::filesystem::path> log_dir;
  bool isolated = false;
  std::string server;
};

struct ResetPreview {
  std::optional<std::string> email;
  bool admin = false;
  std::optional<std::uint64_t> items;
  bool pending = false;
};

void write_json(core::JsonWriter& w, const VaultStatus& r);
void write_json(core::JsonWriter& w, const RecoveryKit& r);
void write_json(core::JsonWriter& w, const SecretKeyView& r);
// Fails when the backup folder's path is not valid UTF-8.
core::JsonWriteResult write_json(core::JsonWriter& w, const SwitchResult& r);
// Fails when the data or log folder's path is not valid UTF-8.
core::JsonWriteResult write_json(core::JsonWriter& w, const AppInfo& r);
void write_json(core::JsonWriter& w, const ResetPreview& r);

}  // namespace qm::app
