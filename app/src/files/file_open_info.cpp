/*
 * Reads a file item from the vault and condenses its JSON body into the few facts needed to open
 * it. The item is fetched inside one vault access, and the body is parsed afterwards from the
 * returned copy. The guard is a separate step: a caller passes it the result, and it refuses a
 * sensitive file while the hub holds no valid verification.
 */
#include "qm/app/files/file_open_info.h"

#include "qm/core/json/body_members.h"
#include "qm/core/vault/item_store.h"

namespace qm::app {

Result<FileOpenInfo, CmdError> file_open_info(AppState& state, std::string_view item_id) {
  QM_TRY_ASSIGN(const core::Item item,
                state.with_vault([&](core::Vault& vault) -> core::DbResult<core::Item> {
                  QM_TRY_ASSIGN(core::Item found, core::vault_get_item(vault, item_id));
                  // An id that belongs to another item type is answered as if it did not exist.
                  if (found.type != core::ItemType::kFile)
                    return core::VaultError::Kind::kItemNotFound;
                  return found;
                }));
  const nlohmann::json& body = item.body;
  FileOpenInfo info;
  const nlohmann::json* name = core::body_member(body, "filename");
  // A missing or non-string filename falls back to the default instead of failing.
  info.filename =
      name && name->is_string() ? name->get<std::string>() : std::string(kDefaultFileName);
  info.kind = media::file_kind_of_mime(core::body_text(body, "mime"));
  info.sensitive = core::body_flag(body, "sensitive");
  const nlohmann::json* thumb = core::body_member(body, "thumb");
  info.has_thumb = thumb && thumb->is_object();
  const nlohmann::json* preview = core::body_member(body, "preview");
  info.has_preview = preview && preview->is_object();
  return info;
}

Result<void, CmdError> file_sensitive_guard(const FileHub& hub, const FileOpenInfo& info) {
  if (info.sensitive && !hub.verification_valid())
    return CmdError{ErrorCode::kVerifyRequired, std::string(kVerifyRequiredText)};
  return {};
}

}  // namespace qm::app
