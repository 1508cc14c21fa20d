// core/vault_error.h — failures of every operation on an open vault.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qm/core/crypto/crypto_error.h"

namespace qm::core {

class VaultError {
 public:
  // The order is the variant's number and is kept stable.
  enum class Kind : std::uint8_t {
    kLocked = 0,
    kBadCredentials = 1,
    kBadRecoveryCode = 2,
    kItemNotFound = 3,
    kAlreadyExists = 4,
    kNotCreated = 5,
    kCorrupt = 6,
    kCrypto = 7,
    kDatabase = 8,
    kIo = 9,
  };

  // Variants without payload. Corrupt, Database and Io have factories below.
  VaultError(Kind kind) : kind_(kind) {}
  // Every cryptographic failure inside a vault operation becomes the Crypto variant.
  VaultError(CryptoError crypto) : kind_(Kind::kCrypto), crypto_(crypto) {}

  // `what` is a fixed identifier of the damaged part ("kdf_params", "item json"), never user data.
  static VaultError corrupt(std::string_view what) { return {Kind::kCorrupt, std::string(what)}; }
  // `sqlite_text` is the database library's own error text.
  static VaultError database(std::string_view sqlite_text) {
    return {Kind::kDatabase, std::string(sqlite_text)};
  }
  // `os_text` is the operating system's error text.
  static VaultError io(std::string_view os_text) { return {Kind::kIo, std::string(os_text)}; }

  Kind kind() const { return kind_; }
  // The wrapped cryptographic failure; meaningful only for the Crypto variant.
  CryptoError crypto() const { return crypto_; }
  // The payload text of Corrupt, Database and Io; empty otherwise.
  const std::string& detail() const { return detail_; }

  // The fixed user-facing text of the variant, with its payload where it has one.
  std::string message() const;

  friend bool operator==(const VaultError&, const VaultError&) = default;

 private:
  VaultError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

  Kind kind_;
  CryptoError crypto_{CryptoError::Kind::kDecrypt};
  std::string detail_;
};

}  // namespace qm::core
