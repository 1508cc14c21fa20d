// app/table/note_rows.h — the commands of notes: password-list entries, their old
// passwords, the conversion of a note's text, and links opened from notes.
#pragma once

#include <array>

#include "qm/app/command/arg_readers.h"
#include "qm/app/command/command.h"
#include "qm/app/notes/convert_commands.h"
#include "qm/app/notes/entry_commands.h"
#include "qm/app/notes/history_commands.h"
#include "qm/app/notes/link_commands.h"
#include "qm/app/records/record_arg_readers.h"
#include "qm/app/state/app_state.h"
#include "qm/app/vault/vault_services.h"
#include "qm/platform/spawner.h"

namespace qm::app {

namespace note_rows {
using State = StateParam<AppState, "state">;
using Services = StateParam<VaultServices, "services">;
using Opener = StateParam<platform::Spawner, "spawner">;
using Id = ArgParam<"id", arg_string>;
using EntryId = ArgParam<"entryId", arg_string>;
using Index = ArgParam<"index", arg_usize>;
}  // namespace note_rows

// Ties the note commands to their bodies: converting a note's text, editing and reading password
// entries, working with an entry's old passwords, and opening links. Addressing narrows by steps,
// with `id` for the note, `entryId` for an entry in it and `index` for one old password of that
// entry. The aliases sit in their own namespace so that short names such as `State` and `Id` don't
// collide with other tables included by the same source file.
inline constexpr std::array kNoteRows = {
    command<"note_convert_preview", Mode::kTask, &note_convert_preview, note_rows::State,
            note_rows::Id>(),
    command<"note_convert", Mode::kTask, &note_convert, note_rows::State, note_rows::Services,
            note_rows::Id, ArgParam<"rows", arg_convert_rows>>(),
    command<"note_entry_flags", Mode::kTask, &note_entry_flags, note_rows::State, note_rows::Id>(),
    command<"note_entry_save", Mode::kTask, &note_entry_save, note_rows::State, note_rows::Services,
            note_rows::Id, ArgParam<"entry", arg_entry_input>,
            ArgParam<"password", arg_opt_new_password>>(),
    command<"note_entry_set_password", Mode::kTask, &note_entry_set_password, note_rows::State,
            note_rows::Services, note_rows::Id, note_rows::EntryId,
            ArgParam<"password", arg_new_password>>(),
    command<"note_entry_move", Mode::kTask, &note_entry_move, note_rows::State, note_rows::Services,
            note_rows::Id, note_rows::EntryId, ArgParam<"to", arg_usize>>(),
    command<"note_entry_delete", Mode::kTask, &note_entry_delete, note_rows::State,
            note_rows::Services, note_rows::Id, note_rows::EntryId>(),
    command<"note_entry_reveal", Mode::kTask, &note_entry_reveal, note_rows::State, note_rows::Id,
            note_rows::EntryId>(),
    command<"note_entry_copy", Mode::kTask, &note_entry_copy, note_rows::State, note_rows::Services,
            note_rows::Id, note_rows::EntryId>(),
    command<"note_history_list", Mode::kTask, &note_history_list, note_rows::State, note_rows::Id,
            note_rows::EntryId>(),
    command<"note_history_reveal", Mode::kTask, &note_history_reveal, note_rows::State,
            note_rows::Id, note_rows::EntryId, note_rows::Index>(),
    command<"note_history_copy", Mode::kTask, &note_history_copy, note_rows::State,
            note_rows::Services, note_rows::Id, note_rows::EntryId, note_rows::Index>(),
    command<"note_history_restore", Mode::kTask, &note_history_restore, note_rows::State,
            note_rows::Services, note_rows::Id, note_rows::EntryId, note_rows::Index>(),
    command<"note_open_link", Mode::kDirect, &note_open_link, note_rows::Opener,
            ArgParam<"url", arg_string>>(),
    command<"note_open_entry_url", Mode::kDirect, &note_open_entry_url, note_rows::Opener,
            ArgParam<"url", arg_string>>(),
};

}  // namespace qm::app
