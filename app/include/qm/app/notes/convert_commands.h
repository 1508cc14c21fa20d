// app/notes/convert_commands.h — turning the text of a password-list note into entries: the
// preview of the guessed rows, and the conversion of the rows the user confirmed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "qm/app/command/cmd_error.h"
#include "qm/app/records/argument_records.h"
#include "qm/app/records/item_records.h"
#include "qm/app/state/app_state.h"
#include "qm/app/vault/vault_services.h"
#include "qm/core/result.h"
#include "qm/core/vault/password_list.h"

namespace qm::app {

// The rows the note's "body" text suggests (an empty text when "body" is missing or not a
// string) and the lines that gave none. Reads only.
Result<ConvertPreview, CmdError> note_convert_preview(AppState& state, std::string id);

// The confirmed rows that make entries, in order: a row is kept when its title or username is
// not blank or it has a password; a kept row with a blank title is named by its url's host, else
// its username, else "未命名".
std::vector<core::ConvertRow> note_convert_collect_rows(std::span<const ConvertRow> rows);

// Appends one entry per kept row after the existing ones (with its password), removes the text
// and answers the number of entries made. The old text stays in the item's stored history.
Result<std::uint64_t, CmdError> note_convert(AppState& state, VaultServices& services,
                                             std::string id, std::vector<ConvertRow> rows);

}  // namespace qm::app
