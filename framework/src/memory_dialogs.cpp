/*
 * Answers dialog requests from a queue instead of showing anything, and keeps a record of what was
 * asked. Answers are queued with answer_next; each dialog method then describes its request to
 * record, which logs it and takes the next answer. One mutex guards both lists, so calls may come
 * from several threads.
 */
#include "qm/framework/memory_dialogs.h"

namespace qm::framework {

// pick_folders has no kind of its own: it is recorded as kPickFolder with multiple set.
std::string_view dialog_kind_name(DialogKind kind) {
  switch (kind) {
    case DialogKind::kOpenFiles:
      return "open_files";
    case DialogKind::kPickFolder:
      return "pick_folder";
    case DialogKind::kSaveFile:
      return "save_file";
    case DialogKind::kMessage:
      return "message";
    case DialogKind::kConfirm:
      return "confirm";
  }
  return "";
}

void MemoryDialogs::answer_next(DialogAnswer answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(answer));
}

std::vector<AskedDialog> MemoryDialogs::asked() const {
  std::lock_guard lock(mutex_);
  return asked_;
}

// Logging and taking the answer happen under one lock, so concurrent dialogs get answers in the
// order they were logged. With the queue empty, a default DialogAnswer is returned.
DialogAnswer MemoryDialogs::record(AskedDialog asked) {
  std::lock_guard lock(mutex_);
  asked_.push_back(std::move(asked));
  if (answers_.empty())
    return {};
  DialogAnswer next = std::move(answers_.front());
  answers_.pop_front();
  return next;
}

// Shared by pick_folder and save_file. An answer without paths acts as a cancelled dialog, and
// paths after the first are dropped.
std::optional<std::filesystem::path> MemoryDialogs::first_path(const FileDialogRequest& request,
                                                               DialogKind kind) {
  DialogAnswer answer = record({kind,
                                request.title,
                                {},
                                request.suggested_name,
                                request.start_folder,
                                request.parents,
                                false});
  if (answer.paths.empty())
    return std::nullopt;
  return std::move(answer.paths.front());
}

std::vector<std::filesystem::path> MemoryDialogs::open_files(const FileDialogRequest& request,
                                                             bool multiple) {
  DialogAnswer answer = record({DialogKind::kOpenFiles,
                                request.title,
                                {},
                                {},
                                request.start_folder,
                                request.parents,
                                multiple});
  // A single-choice dialog can return one file at most: an answer queued with three paths is cut
  // to its first.
  if (!multiple && answer.paths.size() > 1)
    answer.paths.resize(1);
  return std::move(answer.paths);
}

std::optional<std::filesystem::path> MemoryDialogs::pick_folder(const FileDialogRequest& request) {
  return first_path(request, DialogKind::kPickFolder);
}

std::vector<std::filesystem::path> MemoryDialogs::pick_folders(const FileDialogRequest& request) {
  return record({DialogKind::kPickFolder,
                 request.title,
                 {},
                 {},
                 request.start_folder,
                 request.parents,
                 true})
      .paths;
}

std::optional<std::filesystem::path> MemoryDialogs::save_file(const FileDialogRequest& request) {
  return first_path(request, DialogKind::kSaveFile);
}

// This uses up a queued answer too, although it is ignored; an answer meant for a later dialog
// must be queued behind one for the message.
void MemoryDialogs::show_message(const MessageRequest& request) {
  (void)record({DialogKind::kMessage, request.title, request.text, {}, {}, request.parents});
}

bool MemoryDialogs::confirm(const MessageRequest& request) {
  AskedDialog asked{DialogKind::kConfirm, request.title, request.text, {}, {}, request.parents};
  // The captions are set by name because the initializer above stops at parents.
  asked.ok_label = request.ok_label;
  asked.cancel_label = request.cancel_label;
  return record(std::move(asked)).accepted;
}

}  // namespace qm::framework
