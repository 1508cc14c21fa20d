// app/items/item_trash_commands.h — moving an item into the trash, back out of it, and removing it
// for good. Each makes one store call under the vault mutex and then announces "items-changed";
// a failure announces nothing.
#pragma once

#include <string>

#include "qm/app/command/cmd_error.h"
#include "qm/app/command/result_writer.h"
#include "qm/app/state/app_state.h"
#include "qm/app/vault/vault_services.h"
#include "qm/core/result.h"

namespace qm::app {

// Sets (delete) or clears (restore) the trash flag with the current time and marks the item for
// the next sync; body and history stay. Repeating either succeeds and renews the time. not_found
// "条目不存在" for an id without a row.
Result<Nothing, CmdError> delete_item(AppState& state, VaultServices& services, std::string id);
Result<Nothing, CmdError> restore_item(AppState& state, VaultServices& services, std::string id);

// Removes the item with its history, per-device values and blobs, in or out of the trash; the
// account server is not told. An id without a row succeeds and still announces.
Result<Nothing, CmdError> purge_item(AppState& state, VaultServices& services, std::string id);

}  // namespace qm::app
