// app/files/save_dialog.h — the save dialog through which files leave the vault or a page's
// copy is saved.
#pragma once

#include <string>

#include "qm/framework/dialogs.h"

namespace qm::app {

// A save dialog with the title and proposed file name, no file-type filter and no start folder;
// it belongs to the preview window while that is shown, else to the main window.
framework::FileDialogRequest file_save_dialog_request(std::string title, std::string name);

}  // namespace qm::app
