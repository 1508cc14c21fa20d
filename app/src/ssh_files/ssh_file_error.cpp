/*
 * Brings the file reader's and the atomic writer's errors into one SshFileError and renders it as
 * a message. A refusal with its own kind keeps that kind and a zero error number; the rest are
 * carried as system errors with their number. The text is built in two stages: first the cause,
 * from the kind, then a prefix naming the step that failed, if one was recorded.
 */
#include "qm/app/ssh_files/ssh_file_error.h"

#include <cstring>

#include "qm/app/ssh_files/key_files_manifest.h"
#include "qm/core/json/json_write_error.h"

namespace qm::app {

SshFileError SshFileError::read(const FileReadError& error) {
  switch (error.kind) {
    case FileReadError::Kind::kNotFile:
      return {Kind::kNotAFile, 0};
    case FileReadError::Kind::kTooLarge:
      return {Kind::kTooLarge, 0};
    // Neither has a kind of its own here; the operating system's error number tells them apart.
    case FileReadError::Kind::kMissing:
    case FileReadError::Kind::kIo:
      break;
  }
  return system(error.os_error);
}

SshFileError SshFileError::write(const platform::FileError& error) {
  switch (error.kind()) {
    case platform::FileError::Kind::kOtherOwner:
      return {Kind::kOtherOwner, 0};
    case platform::FileError::Kind::kNotRegular:
      return {Kind::kNotAFile, 0};
    case platform::FileError::Kind::kSystem:
      break;
  }
  return system(error.error_number());
}

std::string SshFileError::text() const {
  std::string cause;
  switch (kind_) {
    case Kind::kSystem:
      cause = std::strerror(errno_);
      break;
    // The reader's and the writer's refusals read as those types tell them.
    case Kind::kNotAFile:
      cause = FileReadError{.kind = FileReadError::Kind::kNotFile}.text();
      break;
    case Kind::kTooLarge:
      cause = FileReadError{.kind = FileReadError::Kind::kTooLarge}.text();
      break;
    case Kind::kOtherOwner:
      cause = platform::FileError::other_owner().text();
      break;
    case Kind::kNotUtf8:
      cause = "不是 UTF-8 文本";
      break;
    case Kind::kUnreadable:
      cause = reader_text_;
      break;
    case Kind::kPathNotUtf8:
      cause = core::JsonWriteError(core::JsonWriteError::Kind::kInvalidPathUtf8).message();
      break;
  }
  // For example, errno_ EACCES with step kManifest gives the "保存" prefix, the manifest's file name
  // and then the strerror text; with kAny the cause stands alone.
  switch (step_) {
    case Step::kBackup:
      return "备份 " + path_.string() + " 失败，没有写入：" + cause;
    case Step::kManifest:
      return "保存 " + std::string(kKeyFilesManifest) + " 失败：" + cause;
    case Step::kAny:
      break;
  }
  return cause;
}

}  // namespace qm::app
