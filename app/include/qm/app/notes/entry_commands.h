// app/notes/entry_commands.h — the commands that work on one account (entry) of a password-list
// note: save, set its password, list which entries have one, reveal, copy, delete and move.
// "id" is always the note's item id, "entryId" the entry's id. Every command that changes the
// note stores it as a new item version and announces "items-changed"; a failing command changes
// nothing and announces nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qm/app/command/cmd_error.h"
#include "qm/app/command/result_writer.h"
#include "qm/app/notes/note_secrets.h"
#include "qm/app/records/argument_records.h"
#include "qm/app/state/app_state.h"
#include "qm/app/vault/vault_services.h"
#include "qm/core/result.h"

namespace qm::app {

inline constexpr std::string_view kEntryWithoutPassword = "这个账号还没有密码";

// Adds the entry (no id) or edits the one with its id, then sets the given password on it.
// Answers the entry's id. Checks in this order: a blank title "bad_request" "名称不能为空" (before
// the vault is looked at), the password generator, the vault and the note, an id that names no
// entry "not_found" "账号不存在，可能已在其他设备上删除".
Result<std::string, CmdError> note_entry_save(AppState& state, VaultServices& services,
                                              std::string id, EntryInput entry,
                                              std::optional<NewPassword> password);

// Gives the entry a new password; the previous one, when different and not empty, becomes the
// newest of its old passwords. Unknown entry: "not_found" "账号不存在，可能已在其他设备上删除".
Result<Nothing, CmdError> note_entry_set_password(AppState& state, VaultServices& services,
                                                  std::string id, std::string entry_id,
                                                  NewPassword password);

// The ids under which the note stores a non-empty password, in ascending byte order.
Result<std::vector<std::string>, CmdError> note_entry_flags(AppState& state, std::string id);

// The entry's current password. Unknown entry: "not_found" "账号不存在，可能已在其他设备上删除";
// no password: "not_found" "这个账号还没有密码".
Result<SecretText, CmdError> note_entry_reveal(AppState& state, std::string id,
                                               std::string entry_id);

// Copies the password stored under the entry id (the entry itself is not looked up) to the
// clipboard, cleared after the configured delay. None: "not_found" "这个账号还没有密码".
Result<Nothing, CmdError> note_entry_copy(AppState& state, VaultServices& services, std::string id,
                                          std::string entry_id);

// Removes every entry with the id, with its password and old passwords.
Result<Nothing, CmdError> note_entry_delete(AppState& state, VaultServices& services,
                                            std::string id, std::string entry_id);

// Moves the entry to position `to` of the list without it; past the end means last.
Result<Nothing, CmdError> note_entry_move(AppState& state, VaultServices& services, std::string id,
                                          std::string entry_id, std::uint64_t to);

}  // namespace qm::app
