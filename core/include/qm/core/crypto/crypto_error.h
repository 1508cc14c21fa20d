// core/crypto/crypto_error.h — failures of the envelope, key derivation, key texts and random
// source.
#pragma once

#include <cstdint>
#include <string>

namespace qm::core {

class CryptoError {
 public:
  // The order is the variant's number and is kept stable.
  enum class Kind : std::uint8_t {
    kDecrypt = 0,
    kMalformedCiphertext = 1,
    kUnsupportedVersion = 2,
    kInvalidKdfParams = 3,
    kInvalidSecretKey = 4,
    kInvalidRecoveryCode = 5,
    kRandomUnavailable = 6,
  };

  constexpr CryptoError(Kind kind) : kind_(kind) {}
  // An envelope whose first byte is not the supported version; keeps the byte for the message.
  static constexpr CryptoError unsupported_version(std::uint8_t found) {
    CryptoError e{Kind::kUnsupportedVersion};
    e.version_ = found;
    return e;
  }

  constexpr Kind kind() const { return kind_; }

  // The fixed user-facing text of the variant, with its payload where it has one.
  std::string message() const;

  friend constexpr bool operator==(const CryptoError&, const CryptoError&) = default;

 private:
  Kind kind_;
  std::uint8_t version_ = 0;
};

}  // namespace qm::core
