// core/vault_error.h — failures of every operation on an open vault.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "qm/core/crypto/crypto_error.h"
#include "qm/core/util/private_file.h"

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
  // `error` is the errno of the failed system call; its text is made when the error is told.
  static VaultError io(int error) { return {Kind::kIo, error}; }
  // A private file or folder that could not be made sure of, told with its path.
  static VaultError io(PrivateFileError error) { return {Kind::kIo, std::move(error)}; }

  Kind kind() const { return kind_; }
  // The wrapped cryptographic failure; meaningful only for the Crypto variant.
  CryptoError crypto() const { return crypto_; }
  // The errno of an Io made from a failed system call; 0 for a private file's failure and for
  // the other variants.
  int os_errno() const;
  // The payload text of Corrupt, Database and Io; empty otherwise.
  std::string detail() const;

  // The fixed user-facing text of the variant, with its payload where it has one.
  std::string message() const;

  friend bool operator==(const VaultError&, const VaultError&) = default;

 private:
  // Corrupt's part or Database's text; Io's errno or private file failure.
  using Cause = std::variant<std::monostate, std::string, int, PrivateFileError>;

  VaultError(Kind kind, Cause cause) : kind_(kind), cause_(std::move(cause)) {}

  Kind kind_;
  CryptoError crypto_{CryptoError::Kind::kDecrypt};
  Cause cause_;
};

}  // namespace qm::core
