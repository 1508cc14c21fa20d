// app/files/export_commands.h — taking a file out of the vault to a place the user chooses, and
// opening it in the preview window.
#pragma once

#include <optional>
#include <string>

#include "qm/app/command/app_handle.h"
#include "qm/app/command/cmd_error.h"
#include "qm/app/command/result_writer.h"
#include "qm/app/files/file_hub.h"
#include "qm/app/state/app_state.h"
#include "qm/framework/dialogs.h"

#include "qm/app/vault/vault_services.h"

namespace qm::app {

inline constexpr std::string_view kExportTitle = "导出文件";

// `file_export`: verify_required for a sensitive file outside the identity check, before any
// dialog; then the save dialog proposing the file's name. Null when the user chose nothing.
// Otherwise the file's own bytes (never its preview) are downloaded when they are not all here
// (file_ensure_local), decrypted into a temporary sibling, checked, and put in the target's
// place; the answer is the path. A failure leaves the target as it was: not_local without a
// sync session, the download's errors, integrity, io with the system's text.
Result<std::optional<std::string>, CmdError> file_export(AppState& state, FileHub& hub,
                                                         VaultServices& services,
                                                         framework::Dialogs& dialogs,
                                                         std::string id);

// `file_open_preview`: the file becomes the one shown and the preview window opens on it (or is
// told to show it and comes forward); fails only on the item lookup. The window's own reads
// keep the sensitivity guard.
Result<Nothing, CmdError> file_open_preview(AppState& state, FileHub& hub, AppHandle& app,
                                            std::string id);

}  // namespace qm::app
