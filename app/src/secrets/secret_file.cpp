/*
 * Turns a vault item into a SecretFile and writes the content fields of an item body. Reading is
 * lenient: a member that is missing or of the wrong type becomes an empty value or a default
 * instead of an error. The helpers fetch members through body_member and check the type
 * themselves. The remaining functions answer questions about a secret's owner and state.
 */
#include "qm/app/secrets/secret_file.h"

#include <array>

#include "qm/app/sync/device_info.h"
#include "qm/core/util/base64.h"
#include "qm/core/util/sha256.h"

namespace qm::app {
namespace {

using json = nlohmann::json;

// Null stands for a missing name or a body that isn't an object. A member holding JSON null still
// gives a pointer, which the callers' type checks turn down.
const json* body_member(const json& body, std::string_view name) {
  if (!body.is_object())
    return nullptr;
  const auto it = body.find(name);
  return it == body.end() ? nullptr : &*it;
}

std::string text_or_empty(const json& body, std::string_view name) {
  const json* m = body_member(body, name);
  return m != nullptr && m->is_string() ? m->get<std::string>() : std::string();
}

std::optional<std::string> non_empty_text(const json& body, std::string_view name) {
  const json* m = body_member(body, name);
  if (m == nullptr || !m->is_string() || m->get_ref<const std::string&>().empty())
    return std::nullopt;
  return m->get<std::string>();
}

// Base64 content; anything else reads as no bytes. The decoded copy is wiped with the buffer.
SecretBytes decoded_content(const json& body) {
  const json* m = body_member(body, "content");
  if (m == nullptr || !m->is_string())
    return {};
  auto bytes = base64_decode(m->get_ref<const std::string&>());
  if (!bytes)
    return {};
  SecretBytes out(*bytes);
  std::fill(bytes->begin(), bytes->end(), std::uint8_t{0});
  return out;
}

// Accepts an integer of zero or more and keeps its low 32 bits, so 0x1000001a4 becomes 0x1a4.
// Negative numbers, fractions and text give none.
std::optional<std::uint32_t> mode_of(const json& body) {
  const json* m = body_member(body, "mode");
  if (m == nullptr)
    return std::nullopt;
  if (m->is_number_unsigned())
    return static_cast<std::uint32_t>(m->get<std::uint64_t>() & 0xffff'ffffU);
  if (m->is_number_integer() && m->get<std::int64_t>() >= 0)
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(m->get<std::int64_t>()) &
                                      0xffff'ffffU);
  return std::nullopt;
}

std::optional<std::int64_t> signed_ms(const json& body, std::string_view name) {
  const json* m = body_member(body, name);
  if (m == nullptr)
    return std::nullopt;
  if (m->is_number_unsigned()) {
    const auto v = m->get<std::uint64_t>();
    // Larger values have no signed counterpart, so they are refused instead of wrapping to a
    // negative time.
    if (v > static_cast<std::uint64_t>(INT64_MAX))
      return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  if (m->is_number_integer())
    return m->get<std::int64_t>();
  return std::nullopt;
}

// Indexed by the value of SecretStateKind, so the names must follow the order of its enumerators.
constexpr std::array<std::string_view, 9> kStateNames = {
    "in_sync",       "local_changed", "vault_changed", "conflict", "vault_conflict",
    "local_deleted", "not_cloned",    "other_device",  "blocked",
};

}  // namespace

SecretFile secret_file_from_item(const core::Item& item) {
  const json& body = item.body;
  SecretFile f;
  f.id = item.id;
  f.repo_id = text_or_empty(body, "repo_id");
  f.path = text_or_empty(body, "path");
  f.content = decoded_content(body);
  // The hash comes from the decoded bytes, and the stored sha256 member isn't read. It therefore
  // fits the content even when that failed to decode and is empty.
  f.sha256 = sha256_hex(f.content.view());
  f.owner_install_id = non_empty_text(body, "owner_install_id");
  f.owner_name = non_empty_text(body, "owner_name");
  f.edited_on = non_empty_text(body, "edited_on");
  f.notes = non_empty_text(body, "notes");
  f.mode = mode_of(body);
  f.updated_at = item.updated_at;
  f.deleted = item.deleted;
  const json* scope = body_member(body, "scope");
  // Anything but the text device, a missing scope included, reads as kAll.
  f.scope =
      scope != nullptr && scope->is_string() && scope->get_ref<const std::string&>() == "device"
          ? Scope::kDevice
          : Scope::kAll;
  if (const json* c = body_member(body, "conflict"); c != nullptr && c->is_object())
    f.conflict =
        SecretConflict{signed_ms(*c, "at"), decoded_content(*c), non_empty_text(*c, "edited_on")};
  return f;
}

void secret_content_fields(json& body, std::span<const std::uint8_t> content) {
  // The fields are set together, so that hash and size describe the content beside them; other
  // members of body stay as they are.
  body["content"] = base64_encode(content);
  body["sha256"] = sha256_hex(content);
  body["size"] = static_cast<std::uint64_t>(content.size());
  body["edited_on"] = device_name();
}

bool secret_of_other_device(const SecretFile& file, std::string_view install_id) {
  // An absent owner id differs from every install id, so a device secret without an owner counts
  // as another device's.
  return file.scope == Scope::kDevice && file.owner_install_id != install_id;
}

std::string_view secret_state_name(SecretStateKind kind) {
  return kStateNames[static_cast<std::size_t>(kind)];
}

bool secret_state_pending(SecretStateKind kind) {
  return kind == SecretStateKind::kConflict || kind == SecretStateKind::kVaultConflict ||
         kind == SecretStateKind::kLocalDeleted || kind == SecretStateKind::kBlocked;
}

}  // namespace qm::app
