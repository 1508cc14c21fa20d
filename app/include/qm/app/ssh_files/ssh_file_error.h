// app/ssh_files/ssh_file_error.h — why a step on ~/.ssh or on the key-file manifest failed. The
// system's and the JSON reader's texts are carried as they come; the steps of our own add their
// fixed lead around the path and that text.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

namespace qm::app {

class SshFileError {
 public:
  enum class Kind {
    kSystem,            // the system's text
    kNotUtf8,           // "不是 UTF-8 文本"
    kUnreadable,        // the JSON reader's text
    kBackupFailed,      // "备份 <path> 失败，没有写入：" and the system's text
    kManifestNotSaved,  // "保存 ssh-files.json 失败：" and the system's text
  };

  static SshFileError system(std::string text) { return {Kind::kSystem, {}, std::move(text)}; }
  static SshFileError not_utf8() { return {Kind::kNotUtf8, {}, {}}; }
  static SshFileError unreadable(std::string reader_text) {
    return {Kind::kUnreadable, {}, std::move(reader_text)};
  }
  static SshFileError backup_failed(std::filesystem::path path, std::string system_text) {
    return {Kind::kBackupFailed, std::move(path), std::move(system_text)};
  }
  static SshFileError manifest_not_saved(std::string system_text) {
    return {Kind::kManifestNotSaved, {}, std::move(system_text)};
  }

  Kind kind() const { return kind_; }
  std::string text() const;

  friend bool operator==(const SshFileError&, const SshFileError&) = default;

 private:
  SshFileError(Kind kind, std::filesystem::path path, std::string detail)
      : kind_(kind), path_(std::move(path)), detail_(std::move(detail)) {}

  Kind kind_;
  std::filesystem::path path_;  // kBackupFailed: the file that was to be moved aside
  std::string detail_;          // the system's or the reader's text
};

}  // namespace qm::app
