// app/notes/history_commands.h — the old passwords of one password-list entry: listed by
// position and time only, revealed or copied one at a time, and made current again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qm/app/command/cmd_error.h"
#include "qm/app/command/result_writer.h"
#include "qm/app/notes/note_secrets.h"
#include "qm/app/records/item_records.h"
#include "qm/app/state/app_state.h"
#include "qm/app/vault/vault_services.h"
#include "qm/core/result.h"

namespace qm::app {

inline constexpr std::string_view kOldPasswordGone = "这个旧密码已经不在了";

// One {index, changed_at} per stored old password of the entry id, newest first, without values;
// the entry itself is not looked up. Empty when there is no history.
Result<std::vector<HistoryEntry>, CmdError> note_history_list(AppState& state, std::string id,
                                                              std::string entry_id);

// The old password at `index`; "not_found" "这个旧密码已经不在了" when there is none.
Result<SecretText, CmdError> note_history_reveal(AppState& state, std::string id,
                                                 std::string entry_id, std::uint64_t index);

// Copies the old password at `index` to the clipboard, cleared after the configured delay.
Result<Nothing, CmdError> note_history_copy(AppState& state, VaultServices& services,
                                            std::string id, std::string entry_id,
                                            std::uint64_t index);

// Makes the old password at `index` current again; the current one, when different and not
// empty, becomes the newest old password. "not_found" "这个旧密码已经不在了" when that old
// password or the entry is gone; the note is then unchanged.
Result<Nothing, CmdError> note_history_restore(AppState& state, VaultServices& services,
                                               std::string id, std::string entry_id,
                                               std::uint64_t index);

}  // namespace qm::app
