// app/files/save_dialog.h — the save dialog through which files leave the vault or a page's
// copy is saved.
#pragma once

#include <string>

#include "qm/framework/dialogs.h"

namespace qm::app {

// The proposed name with "/" and control characters replaced by "_": it comes from a synced
// body or a page's header, and a dialog must not take it for a folder or stop at a NUL.
std::string safe_default_name(std::string name);

// A save dialog with the title and proposed file name (made safe as above), no file-type filter and
// no start folder; it belongs to the preview window while that is shown, else to the main window.
framework::FileDialogRequest file_save_dialog_request(std::string title, std::string name);

}  // namespace qm::app
