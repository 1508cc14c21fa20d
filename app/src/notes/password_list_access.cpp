/*
 * Loads a note for password list work, refusing items of another type and notes whose body is not
 * such a list, and moves the body into a WipedJson.
 */
#include "qm/app/notes/password_list_access.h"

#include "qm/core/vault/password_list.h"

namespace qm::app {

Result<core::WipedJson, CmdError> load_password_list(core::Vault& vault, std::string_view note_id) {
  QM_TRY_ASSIGN_AS(core::Item item, core::vault_get_item(vault, note_id), cmd_error_from_core);
  if (item.type != core::ItemType::kNote || !core::password_list_is(item.body))
    return CmdError{ErrorCode::kBadRequest, std::string(kNotPasswordList)};
  return core::WipedJson(std::move(item.body));
}

}  // namespace qm::app
