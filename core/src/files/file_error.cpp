/*
 * Gathers the failures of file work into one error type and words them for the user. The kind
 * picks the message, and the cause holds the underlying error from which some messages take their
 * text.
 */
#include "qm/core/files/file_error.h"

#include <cstring>

namespace qm::core {

FileError FileError::of_blob_write(VaultError error) {
  // I/O and crypto failures are unwrapped, so they look the same whether they came through the
  // vault or not.
  switch (error.kind()) {
    case VaultError::Kind::kIo:
      return io_errno(error.os_errno());
    case VaultError::Kind::kCrypto:
      return FileError(error.crypto());
    default:
      return FileError(std::move(error));
  }
}

CryptoError FileError::crypto() const {
  if (const auto* c = std::get_if<CryptoError>(&cause_))
    return *c;
  // With no crypto cause held, the answer is a general decryption failure.
  return CryptoError::Kind::kDecrypt;
}

int FileError::os_errno() const {
  if (const auto* error = std::get_if<int>(&cause_))
    return *error;
  // 0 means that no system error is held.
  return 0;
}

std::string FileError::io_text() const {
  if (const auto* error = std::get_if<int>(&cause_))
    return std::strerror(*error);
  return {};
}

std::string FileError::message() const {
  switch (kind_) {
    case Kind::kTooLarge:
      return "文件超过 200 MB 上限";
    case Kind::kNotLocal:
      return "文件内容还没有下载到本机";
    case Kind::kIntegrity:
      return "文件内容校验失败，可能已损坏";
    case Kind::kCancelled:
      return "已取消";
    case Kind::kIo:
      return "读写文件失败：" + io_text();
    case Kind::kCrypto:
      return crypto().message();
    case Kind::kVault:
      return vault().message();
    case Kind::kSync:
      return sync().message();
    case Kind::kNotReplaceable:
      return "读写文件失败：" + refusal().text();
  }
  return "已取消";
}

}  // namespace qm::core
