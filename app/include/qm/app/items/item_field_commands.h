// app/items/item_field_commands.h — the one way secret members leave the vault: one member at a
// time, as the answer of a reveal or onto the clipboard, which is cleared again after the
// configured delay.
#pragma once

#include <string>

#include "qm/app/command/cmd_error.h"
#include "qm/app/command/result_writer.h"
#include "qm/app/state/app_state.h"
#include "qm/app/vault/vault_services.h"
#include "qm/core/result.h"
#include "qm/core/util/secret.h"

namespace qm::app {

// The item's top-level member of that name when it is a string, secret or not, trashed items
// included; answered as a JSON string from a zeroing buffer. not_found "条目不存在" when there is
// no row or the member is missing or no string; not_initialized, locked, internal as the store
// says.
Result<SecretString, CmdError> reveal_field(AppState& state, std::string id, std::string field);

// Puts the member (as reveal_field finds it) on the clipboard marked as a secret and clears
// it after clipboard_clear_secs seconds unless the clipboard changed meanwhile. Reads the
// settings first and releases them before taking the vault mutex. A clipboard failure is
// "clipboard" with "写入剪贴板失败：" followed by its text.
Result<Nothing, CmdError> copy_field(AppState& state, VaultServices& services, std::string id,
                                     std::string field);

}  // namespace qm::app
