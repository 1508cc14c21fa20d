#include "qm/core/vault_error.h"

namespace qm::core {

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
      return "数据损坏：" + detail_;
    case Kind::kCrypto:
      return crypto_.message();
    case Kind::kDatabase:
      return "数据库错误：" + detail_;
    case Kind::kIo:
      return "读写文件失败：" + detail_;
  }
  return "数据损坏：" + detail_;
}

}  // namespace qm::core
