// app/secrets/secret_file_error.h — why a secret file's path, read or ignore check was refused.
// Each kind has its fixed text the user sees; the path kinds name the path as given, a failed
// read keeps the system's error number, an unanswered ignore check git's own text.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace qm::app {

class SecretFileError {
 public:
  enum class Kind {
    kUnsafePath,   // "路径不安全：<path>"
    kThroughLink,  // "路径经过符号链接，不处理：<path>"
    kFolder,       // "目标是一个目录：<path>"
    kTooLarge,     // "文件超过 256 KB"
    kNotRegular,   // "读取失败：不是普通文件"
    kReadFailed,   // "读取失败：" and the system's text
    kNotIgnored,  // "没有被 git 忽略，写入后可能被误提交；请加进 .gitignore 或本机排除"
    kIgnoreUnknown,  // "无法确认是否被 git 忽略：" and git's text
  };

  static SecretFileError unsafe_path(std::string_view path) { return {Kind::kUnsafePath, path}; }
  static SecretFileError through_link(std::string_view path) { return {Kind::kThroughLink, path}; }
  static SecretFileError folder(std::string_view path) { return {Kind::kFolder, path}; }
  static SecretFileError too_large() { return {Kind::kTooLarge, {}}; }
  static SecretFileError not_regular() { return {Kind::kNotRegular, {}}; }
  static SecretFileError read_failed(int error_number);
  static SecretFileError not_ignored() { return {Kind::kNotIgnored, {}}; }
  static SecretFileError ignore_unknown(std::string git_text) {
    return {Kind::kIgnoreUnknown, std::move(git_text)};
  }

  Kind kind() const { return kind_; }
  std::string text() const;

  friend bool operator==(const SecretFileError&, const SecretFileError&) = default;

 private:
  SecretFileError(Kind kind, std::string_view detail) : kind_(kind), detail_(detail) {}

  Kind kind_;
  std::string detail_;  // the path or git's text, by kind
  int errno_ = 0;       // kReadFailed: the system's error number
};

}  // namespace qm::app
