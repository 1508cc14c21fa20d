// framework/dialogs.h — native file, folder and message dialogs. Any thread may ask; the dialog
// is shown on the main loop's thread and the asking thread waits for the user's answer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm::framework {

// A window that a dialog may belong to, by label.
struct DialogParent {
  std::string label;
  // Taken only while the window is shown.
  bool only_when_visible = false;
};

struct FileDialogRequest {
  std::string title;
  // The file name a save dialog proposes; ignored by the other dialogs.
  std::string suggested_name;
  // Where the dialog starts, used only when it is an existing folder (a link is followed).
  std::optional<std::filesystem::path> start_folder;
  // Candidates in order: the first that exists (and is shown when asked) becomes the parent;
  // with none the dialog has no parent.
  std::vector<DialogParent> parents;
};

enum class MessageKind : std::uint8_t { kInfo, kWarning, kError };

struct MessageRequest {
  std::string title;
  std::string text;
  MessageKind kind = MessageKind::kInfo;
  std::vector<DialogParent> parents;
  // The captions of a question's two buttons; the toolkit's "OK" and "Cancel" when empty.
  std::string ok_label = {};
  std::string cancel_label = {};
};

// Every answer names local paths only: a choice that is no local file (a remote location) is
// dropped. Each call blocks its thread until the user answers; on the main thread the main
// loop keeps running meanwhile. A dialog that cannot be shown answers as if cancelled.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // The files chosen to open, in the dialog's order; one at most unless `multiple`. Empty when
  // cancelled.
  virtual std::vector<std::filesystem::path> open_files(const FileDialogRequest& request,
                                                        bool multiple) = 0;
  // The folder chosen, or none when cancelled.
  virtual std::optional<std::filesystem::path> pick_folder(const FileDialogRequest& request) = 0;
  // The folders chosen, several at once, in the dialog's order; empty when cancelled.
  virtual std::vector<std::filesystem::path> pick_folders(const FileDialogRequest& request) = 0;
  // The file chosen to save to (it may exist: the dialog asks before replacing it), or none
  // when cancelled.
  virtual std::optional<std::filesystem::path> save_file(const FileDialogRequest& request) = 0;
  // A message with one button to close it; returns once it is closed.
  virtual void show_message(const MessageRequest& request) = 0;
  // A question with an accept and a cancel button: true only for accept.
  virtual bool confirm(const MessageRequest& request) = 0;
};

}  // namespace qm::framework
