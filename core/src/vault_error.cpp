/*
 * Turns a VaultError into an errno and into readable text. Both os_errno() and detail() probe
 * cause_ by type, so a cause of another type gives 0 or an empty string. message() picks a text by
 * kind, adds detail() where the text has a prefix and hands a cryptographic failure on to crypto_.
 */
#include "qm/core/vault_error.h"

#include <cstring>

namespace qm::core {

int VaultError::os_errno() const {
  if (const auto* error = std::get_if<int>(&cause_))
    return *error;
  return 0;
}

std::string VaultError::detail() const {
  if (const auto* text = std::get_if<std::string>(&cause_))
    return *text;
  if (const auto* error = std::get_if<int>(&cause_))
    return std::strerror(*error);
  if (const auto* file = std::get_if<PrivateFileError>(&cause_))
    return file->text();
  return {};
}

std::string VaultError::message() const {
  // The colon of the prefixed texts is the full-width U+FF1A, with no space after it.
  switch (kind_) {
    case Kind::kLocked:
      return "保险库已锁定";
    case Kind::kBadCredentials:
      return "主密码或 Secret Key 不正确";
    case Kind::kBadRecoveryCode:
      return "恢复码不正确或未设置";
    case Kind::kItemNotFound:
      return "条目不存在";
    case Kind::kAlreadyExists:
      return "本地保险库已存在";
    case Kind::kNotCreated:
      return "本地保险库尚未创建";
    case Kind::kCorrupt:
      return "数据损坏：" + detail();
    case Kind::kCrypto:
      return crypto_.message();
    case Kind::kDatabase:
      return "数据库错误：" + detail();
    case Kind::kIo:
      return "读写文件失败：" + detail();
  }
  // A value that matches no case is reported as corrupt data.
  return "数据损坏：" + detail();
}

}  // namespace qm::core
