// app/table/file_rows.h — the commands of encrypted files: choosing and scanning files,
// importing them, a file's record and its edits; and saving a page's copy outside the vault.
#pragma once

#include <array>

#include "qm/app/command/arg_readers.h"
#include "qm/app/command/command.h"
#include "qm/app/command/record_arg_readers.h"
#include "qm/app/files/file_item_commands.h"
#include "qm/app/files/import_commands.h"
#include "qm/app/files/save_copy_command.h"
#include "qm/app/files/scan_commands.h"
#include "qm/app/state/app_state.h"
#include "qm/app/vault/vault_services.h"

namespace qm::app {

using FileStateParam = StateParam<AppState, "state">;
using FileServicesParam = StateParam<VaultServices, "services">;
using FileDialogsParam = StateParam<framework::Dialogs, "dialogs">;

inline constexpr std::array kFileRows = {
    command<"file_pick", Mode::kPool, &file_pick, FileDialogsParam, ArgParam<"folder", arg_bool>>(),
    command<"file_scan", Mode::kPool, &file_scan, ArgParam<"paths", arg_string_list>>(),
    command<"file_import", Mode::kPool, &file_import, FileStateParam, FileServicesParam,
            ArgParam<"paths", arg_string_list>, ArgParam<"options", arg_import_options>>(),
    command<"file_get", Mode::kTask, &file_get, FileStateParam, ArgParam<"id", arg_string>>(),
    command<"file_update", Mode::kTask, &file_update, FileStateParam, FileServicesParam,
            ArgParam<"id", arg_string>, ArgParam<"patch", arg_meta_patch>>(),
    command<"file_save_copy", Mode::kPool, &file_save_copy, FileDialogsParam, RawRequestParam>(),
};

}  // namespace qm::app
