/*
 * Turns an error's kind into a Chinese message; only an unsupported version adds detail, the
 * version number stored in the error.
 */
#include "qm/core/crypto/crypto_error.h"

namespace qm::core {

std::string CryptoError::message() const {
  switch (kind_) {
    case Kind::kDecrypt:
      return "解密失败";
    case Kind::kMalformedCiphertext:
      return "密文格式不正确";
    case Kind::kUnsupportedVersion:
      return "不支持的密文版本 " + std::to_string(version_);
    case Kind::kInvalidKdfParams:
      return "KDF 参数无效";
    case Kind::kInvalidSecretKey:
      return "Secret Key 格式不正确";
    case Kind::kInvalidRecoveryCode:
      return "恢复码格式不正确";
    case Kind::kRandomUnavailable:
      return "系统随机数不可用";
  }
  // Reached only when kind_ matches no case above.
  return "解密失败";
}

}  // namespace qm::core
