// framework/gtk_dialogs.h — the dialogs on GTK: GtkFileChooserNative for files and folders (the
// desktop's portal when GTK uses one), GtkMessageDialog for messages and questions, parented by
// the program's windows.
#pragma once

#include "qm/framework/dialogs.h"
#include "qm/framework/window_manager.h"

namespace qm::framework {

class GtkDialogs final : public Dialogs {
 public:
  // Borrows the windows, which must outlive every call. GTK must be initialised.
  explicit GtkDialogs(WindowManager& windows) : windows_(windows) {}

  std::vector<std::filesystem::path> open_files(const FileDialogRequest& request,
                                                bool multiple) override;
  std::optional<std::filesystem::path> pick_folder(const FileDialogRequest& request) override;
  std::vector<std::filesystem::path> pick_folders(const FileDialogRequest& request) override;
  std::optional<std::filesystem::path> save_file(const FileDialogRequest& request) override;
  void show_message(const MessageRequest& request) override;
  bool confirm(const MessageRequest& request) override;

 private:
  WindowManager& windows_;
};

}  // namespace qm::framework
