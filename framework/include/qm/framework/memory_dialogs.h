// framework/memory_dialogs.h — dialogs without a display, for tests and headless hosts: every
// dialog asked for is recorded, and answered from a queue of scripted answers.
#pragma once

#include <deque>
#include <mutex>
#include <string_view>

#include "qm/framework/dialogs.h"

namespace qm::framework {

enum class DialogKind : std::uint8_t { kOpenFiles, kPickFolder, kSaveFile, kMessage, kConfirm };

// The name of a kind as hosts report it: "open_files", "pick_folder", "save_file", "message",
// "confirm".
std::string_view dialog_kind_name(DialogKind kind);

// One dialog as it was asked for.
struct AskedDialog {
  DialogKind kind;
  std::string title;
  std::string text;            // messages and questions
  std::string suggested_name;  // save dialogs
  std::optional<std::filesystem::path> start_folder;
  std::vector<DialogParent> parents;
  bool multiple = false;      // open dialogs
  std::string ok_label = {};  // questions
  std::string cancel_label = {};
};

// What the user does in the next dialog: the paths chosen (the first for a single choice;
// empty cancels) or, for a question, whether it is accepted.
struct DialogAnswer {
  std::vector<std::filesystem::path> paths;
  bool accepted = false;
};

class MemoryDialogs final : public Dialogs {
 public:
  // Queues the answer of the next dialog of any kind; with none queued a dialog is cancelled.
  void answer_next(DialogAnswer answer);
  // The dialogs asked for so far, oldest first.
  std::vector<AskedDialog> asked() const;

  std::vector<std::filesystem::path> open_files(const FileDialogRequest& request,
                                                bool multiple) override;
  std::optional<std::filesystem::path> pick_folder(const FileDialogRequest& request) override;
  std::vector<std::filesystem::path> pick_folders(const FileDialogRequest& request) override;
  std::optional<std::filesystem::path> save_file(const FileDialogRequest& request) override;
  void show_message(const MessageRequest& request) override;
  bool confirm(const MessageRequest& request) override;

 private:
  DialogAnswer record(AskedDialog asked);
  std::optional<std::filesystem::path> first_path(const FileDialogRequest& request,
                                                  DialogKind kind);

  mutable std::mutex mutex_;
  std::vector<AskedDialog> asked_;
  std::deque<DialogAnswer> answers_;
};

}  // namespace qm::framework
