// platform/biometric_key.h — the biometric unlock key: derived on demand from a key
// credential's signature over a fixed challenge, never stored; and the sealed copy of the Vault
// Key that it opens, kept in the credential store.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qm/core/crypto/crypto_error.h"
#include "qm/core/crypto/key32.h"
#include "qm/core/result.h"
#include "qm/platform/key_credentials.h"
#include "qm/platform/keystore.h"

namespace qm::platform {

// The failure of a biometric operation, with its fixed user text.
class HelloError {
 public:
  enum class Kind : std::uint8_t { kUnsupported, kCancelled, kFailed };

  HelloError(Kind kind, std::string detail = {}) : kind_(kind), detail_(std::move(detail)) {}
  static HelloError failed(std::string text) { return {Kind::kFailed, std::move(text)}; }

  Kind kind() const { return kind_; }
  // The inner text of kFailed; empty for the others.
  const std::string& detail() const { return detail_; }
  // "本机不支持生物识别", "用户取消了验证", or "生物识别失败：" and the inner text.
  std::string message() const;
  // The command error code for the user interface: "unsupported", "cancelled" or
  // "biometric_failed".
  std::string_view code() const;

  friend bool operator==(const HelloError&, const HelloError&) = default;

 private:
  Kind kind_;
  std::string detail_;
};

// What the availability check says; the query itself answers only kAvailable or kUnsupported,
// the other three are issues the status record names.
enum class HelloAvailability : std::uint8_t {
  kAvailable,
  kUnsupported,
  kNotEnrolled,
  kOffline,
  kLockout,
};

// The user text for an availability other than kAvailable.
std::string hello_availability_text(HelloAvailability availability);

// The name of the account's key credential: "Quivermarsh-" and the account id.
std::string hello_credential_name(std::string_view account_id);

// The credential operations with the key derivation above them. Each call blocks until the
// platform and the user have answered; run them on worker threads only.
class BiometricKeys {
 public:
  explicit BiometricKeys(KeyCredentials& credentials) : credentials_(credentials) {}

  // kAvailable when the platform says key credentials are supported; kUnsupported when it
  // says not or when the query fails.
  HelloAvailability hello_supported();
  // Creates (replacing) the account's credential and derives the key from it. Without support
  // answers kUnsupported before any prompt.
  Result<core::Key32, HelloError> hello_enrol_key(std::string_view account_id);
  // Opens the account's existing credential and derives the key; a missing credential is
  // kFailed("Windows Hello 凭据不存在，请重新启用").
  Result<core::Key32, HelloError> hello_sign_key(std::string_view account_id);
  // Signs the account's challenge with the opened credential of that name and derives the key
  // from the signature: SHA-256 of the key label followed by the signature bytes.
  Result<core::Key32, HelloError> hello_derive_key(std::string_view credential_name,
                                                   std::string_view account_id);
  // Deletes the account's credential; reports nothing.
  void hello_delete(std::string_view account_id);

 private:
  KeyCredentials& credentials_;
};

// Why the sealed Vault Key could not be kept: the random source (kCrypto) or the store.
struct BiometricStoreError {
  enum class Kind : std::uint8_t { kCrypto, kKeystore } kind;
  core::CryptoError crypto = core::CryptoError::Kind::kDecrypt;
  SecretStoreError store = {SecretStoreError::Kind::kPlatformFailure, {}};
};

// Seals the Vault Key under the biometric key, bound to the account's device-local use, and
// keeps it as the account's "biometric-vault-key" entry. On failure the store is unchanged.
Result<void, BiometricStoreError> biometric_store_vault_key(Keystore& keystore,
                                                            std::string_view account_id,
                                                            const core::Key32& vault_key,
                                                            const core::Key32& biometric_key);

// The associated data of the sealed copy: the account's device-local binding named "local".
std::vector<std::uint8_t> biometric_vault_key_aad(std::string_view account_id);

}  // namespace qm::platform
