/*
 * Carries the reason a secret file was refused or could not be read, and turns it into the message
 * for the user.
 */
#include "qm/app/secrets/secret_file_error.h"

#include <cstring>

namespace qm::app {

// Only the number is stored; text() looks up the system's wording when asked.
SecretFileError SecretFileError::read_failed(int error_number) {
  SecretFileError error(Kind::kReadFailed, {});
  error.errno_ = error_number;
  return error;
}

std::string SecretFileError::text() const {
  switch (kind_) {
    case Kind::kUnsafePath:
      return "路径不安全：" + detail_;
    case Kind::kThroughLink:
      return "路径经过符号链接，不处理：" + detail_;
    case Kind::kFolder:
      return "目标是一个目录：" + detail_;
    case Kind::kTooLarge:
      return "文件超过 256 KB";
    case Kind::kNotRegular:
      return "读取失败：不是普通文件";
    case Kind::kReadFailed:
      return "读取失败：" + std::string(std::strerror(errno_));
    case Kind::kNotIgnored:
      return "没有被 git 忽略，写入后可能被误提交；请加进 .gitignore 或本机排除";
    case Kind::kIgnoreUnknown:
      return "无法确认是否被 git 忽略：" + detail_;
  }
  // Reached only if the kind matches none of the cases above.
  return detail_;
}

}  // namespace qm::app
