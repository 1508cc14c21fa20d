/*
 * Pins the texts that message() gives for CryptoError and VaultError. The tables build their
 * errors from a bare kind or from the factory functions, so both ways of making one are covered.
 * The last test checks that a CryptoError turned into a VaultError can be read back through
 * crypto().
 */
#include "qm/core/crypto/crypto_error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "qm/core/util/private_file.h"
#include "qm/core/vault_error.h"

namespace qm::core {
namespace {

using CK = CryptoError::Kind;
using VK = VaultError::Kind;

// The version has to appear as a number: 0 and 255 are the ends of a byte and would show no digits
// if they were written as a character.
TEST(CryptoErrorTest, EachVariantHasItsFixedText) {
  const struct {
    CryptoError error;
    const char* text;
  } kCases[] = {
      {CK::kDecrypt, "解密失败"},
      {CK::kMalformedCiphertext, "密文格式不正确"},
      {CryptoError::unsupported_version(7), "不支持的密文版本 7"},
      {CryptoError::unsupported_version(255), "不支持的密文版本 255"},
      {CryptoError::unsupported_version(0), "不支持的密文版本 0"},
      {CK::kInvalidKdfParams, "KDF 参数无效"},
      {CK::kInvalidSecretKey, "Secret Key 格式不正确"},
      {CK::kInvalidRecoveryCode, "恢复码格式不正确"},
      {CK::kRandomUnavailable, "系统随机数不可用"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(c.error.message(), c.text);
}

// The ENOENT case expects the English text of strerror, so it depends on the C library and its
// locale. In the first prefixed case the colon is written as its three UTF-8 bytes; the escape
// \x9A ends there because k is no hex digit.
TEST(VaultErrorTest, EachVariantHasItsFixedText) {
  const struct {
    VaultError error;
    const char* text;
  } kCases[] = {
      {VK::kLocked, "保险库已锁定"},
      {VK::kBadCredentials, "主密码或 Secret Key 不正确"},
      {VK::kBadRecoveryCode, "恢复码不正确或未设置"},
      {VK::kItemNotFound, "条目不存在"},
      {VK::kAlreadyExists, "本地保险库已存在"},
      {VK::kNotCreated, "本地保险库尚未创建"},
      // The colon is the full-width U+FF1A with nothing after it.
      {VaultError::corrupt("kdf_params"), "数据损坏\xEF\xBC\x9Akdf_params"},
      {VaultError::database("disk I/O error"), "数据库错误：disk I/O error"},
      {VaultError::io(ENOENT), "读写文件失败：No such file or directory"},
      {VaultError::io(PrivateFileError(PrivateFileError::Kind::kLink, "/d/vault.db")),
       "读写文件失败：/d/vault.db: a symbolic link stands here; it is not followed"},
      // A wrapped cryptographic failure shows its own text without a prefix.
      {CryptoError{CK::kDecrypt}, "解密失败"},
      {CryptoError::unsupported_version(2), "不支持的密文版本 2"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(c.error.message(), c.text);
}

TEST(VaultErrorTest, CryptoErrorConvertsIntoTheCryptoVariant) {
  // Written with =, so this compiles only while the conversion is implicit.
  const VaultError e = CryptoError{CK::kRandomUnavailable};
  EXPECT_EQ(e.kind(), VK::kCrypto);
  EXPECT_EQ(e.crypto().kind(), CK::kRandomUnavailable);
}

}  // namespace
}  // namespace qm::core
