// app/table/file_rows.h — the commands of encrypted files: choosing and scanning files,
// importing them, a file's record and its edits; and saving a page's copy outside the vault.
#pragma once

#include <array>

#include "qm/app/command/arg_readers.h"
#include "qm/app/command/command.h"
#include "qm/app/files/cache_commands.h"
#include "qm/app/files/content_commands.h"
#include "qm/app/files/export_commands.h"
#include "qm/app/files/file_hub.h"
#include "qm/app/files/file_item_commands.h"
#include "qm/app/files/import_commands.h"
#include "qm/app/files/save_copy_command.h"
#include "qm/app/files/scan_commands.h"
#include "qm/app/files/shred_commands.h"
#include "qm/app/files/transfer_commands.h"
#include "qm/app/files/verify_commands.h"
#include "qm/app/records/record_arg_readers.h"
#include "qm/app/state/app_state.h"
#include "qm/app/vault/secret_args.h"
#include "qm/app/vault/vault_services.h"

namespace qm::app {

using FileStateParam = StateParam<AppState, "state">;
using FileServicesParam = StateParam<VaultServices, "services">;
using FileDialogsParam = StateParam<framework::Dialogs, "dialogs">;
using FileHubParam = StateParam<FileHub, "hub">;
using FileIdParam = ArgParam<"id", arg_string>;

// Ties the encrypted-file commands to their bodies, from picking and scanning through import,
// export, offline copies and verification. A row mixes shared objects, given by `StateParam`, with
// request arguments, given by `ArgParam` and a reader. In `file_export`, for example, four shared
// objects come first and `id` is the only request argument. The aliases carry a `File` prefix
// because `program_commands.cpp` includes every area's header into one namespace, where a plain
// `HubParam` would clash between `FileHub` and `WebAppHub`.
inline constexpr std::array kFileRows = {
    command<"file_pick", Mode::kPool, &file_pick, FileDialogsParam, ArgParam<"folder", arg_bool>>(),
    command<"file_scan", Mode::kPool, &file_scan, ArgParam<"paths", arg_string_list>>(),
    command<"file_import", Mode::kPool, &file_import, FileStateParam, FileServicesParam,
            ArgParam<"paths", arg_string_list>, ArgParam<"options", arg_import_options>>(),
    command<"file_get", Mode::kTask, &file_get, FileStateParam, ArgParam<"id", arg_string>>(),
    command<"file_update", Mode::kTask, &file_update, FileStateParam, FileServicesParam,
            ArgParam<"id", arg_string>, ArgParam<"patch", arg_meta_patch>>(),
    command<"file_thumb", Mode::kPool, &file_thumb, FileStateParam, FileHubParam, FileServicesParam,
            FileIdParam>(),
    command<"file_content", Mode::kPool, &file_content, FileStateParam, FileHubParam,
            FileServicesParam, FileIdParam>(),
    command<"file_export", Mode::kPool, &file_export, FileStateParam, FileHubParam,
            FileServicesParam, FileDialogsParam, FileIdParam>(),
    command<"file_open_preview", Mode::kTask, &file_open_preview, FileStateParam, FileHubParam,
            AppParam, FileIdParam>(),
    command<"file_set_offline", Mode::kTask, &file_set_offline, FileStateParam, FileHubParam,
            AppParam, FileIdParam, ArgParam<"offline", arg_bool>>(),
    command<"file_shred", Mode::kPool, &file_shred, ArgParam<"paths", arg_string_list>>(),
    command<"file_cache_info", Mode::kTask, &file_cache_info, FileStateParam>(),
    command<"file_cache_clear", Mode::kTask, &file_cache_clear, FileStateParam, FileHubParam,
            AppParam>(),
    command<"file_transfer", Mode::kDirect, &file_transfer, FileHubParam>(),
    command<"file_transfer_pause", Mode::kDirect, &file_transfer_pause, FileHubParam, AppParam,
            ArgParam<"paused", arg_bool>>(),
    command<"file_verify", Mode::kPool, &file_verify, FileStateParam, FileHubParam,
            FileServicesParam>(),
    command<"file_verify_password", Mode::kPool, &file_verify_password, FileStateParam,
            FileHubParam, FileServicesParam, ArgParam<"password", arg_secret>>(),
    command<"file_verified", Mode::kDirect, &file_verified, FileHubParam>(),
    command<"file_save_copy", Mode::kPool, &file_save_copy, FileDialogsParam, RawRequestParam>(),
};

}  // namespace qm::app
