// app/ssh_files/ssh_file_error.h — why a step on ~/.ssh or on the key-file manifest failed. The
// cause stays a closed kind (the system's error number, the reader's or the writer's own
// refusals); the JSON reader's text is the one text carried as it comes. The steps of our own
// add their fixed lead around the path and the cause's text when the error is shown.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "qm/core/util/file_read.h"
#include "qm/platform/atomic_file.h"

namespace qm::app {

class SshFileError {
 public:
  // What went wrong.
  enum class Kind {
    kSystem,       // the system's text of the error number
    kNotAFile,     // "不是文件"
    kTooLarge,     // "文件过大"
    kOtherOwner,   // "文件不属于当前用户"
    kNotUtf8,      // "不是 UTF-8 文本"
    kUnreadable,   // the JSON reader's text
    kPathNotUtf8,  // the JSON writer's text of a path that is not UTF-8
  };
  // The step of ours it happened in, which leads the text.
  enum class Step {
    kAny,       // no lead
    kBackup,    // "备份 <path> 失败，没有写入："
    kManifest,  // "保存 ssh-files.json 失败："
  };

  static SshFileError system(int error_number) { return {Kind::kSystem, error_number}; }
  // A failed read: the system's error number, or the reader's refusal of what it found.
  static SshFileError read(const FileReadError& error);
  // A failed write through the atomic writer.
  static SshFileError write(const platform::FileError& error);
  static SshFileError not_utf8() { return {Kind::kNotUtf8, 0}; }
  static SshFileError path_not_utf8() { return {Kind::kPathNotUtf8, 0}; }
  static SshFileError unreadable(std::string reader_text) {
    SshFileError error(Kind::kUnreadable, 0);
    error.reader_text_ = std::move(reader_text);
    return error;
  }
  static SshFileError backup_failed(std::filesystem::path path, int error_number) {
    SshFileError error(Kind::kSystem, error_number);
    error.step_ = Step::kBackup;
    error.path_ = std::move(path);
    return error;
  }
  static SshFileError manifest_not_saved(SshFileError cause) {
    cause.step_ = Step::kManifest;
    return cause;
  }

  Kind kind() const { return kind_; }
  Step step() const { return step_; }
  // kSystem's error number; 0 for the other kinds.
  int error_number() const { return errno_; }
  std::string text() const;

  friend bool operator==(const SshFileError&, const SshFileError&) = default;

 private:
  SshFileError(Kind kind, int error_number) : kind_(kind), errno_(error_number) {}

  Kind kind_;
  int errno_;
  Step step_ = Step::kAny;
  std::filesystem::path path_;  // kBackup: the file that was to be moved aside
  std::string reader_text_;     // kUnreadable
};

}  // namespace qm::app
