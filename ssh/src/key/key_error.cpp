// ssh/src/key/key_error.cpp — fixed texts of key errors.
#include "qm/ssh/key_error.h"

namespace qm::ssh {

// An unsupported key shows its detail alone, so that text must be a full message; an invalid key's
// detail follows a fixed prefix.
std::string KeyError::message() const {
  switch (kind_) {
    case Kind::kNeedPassphrase:
      return "私钥有密码保护，请输入密码";
    case Kind::kWrongPassphrase:
      return "私钥密码不正确";
    case Kind::kUnsupported:
      return detail_;
    case Kind::kInvalid:
      return "不是有效的私钥：" + detail_;
  }
  return detail_;
}

std::string_view KeyError::code() const {
  switch (kind_) {
    case Kind::kNeedPassphrase:
      return "need_passphrase";
    case Kind::kWrongPassphrase:
      return "wrong_passphrase";
    // Both kinds share one code, so only the message tells them apart.
    case Kind::kUnsupported:
    case Kind::kInvalid:
      return "bad_key";
  }
  return "bad_key";
}

}  // namespace qm::ssh
