// platform/key_credentials.h — the platform's user-verified signing keys (a key pair that signs
// only after the user has passed the system's biometric prompt), one per credential name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "qm/core/result.h"
#include "qm/core/util/secret.h"

namespace qm::platform {

// Status numbers of a credential operation as the platform reports them.
namespace key_credential_status {
inline constexpr std::uint32_t kSuccess = 0;
inline constexpr std::uint32_t kNotFound = 2;
inline constexpr std::uint32_t kUserCancelled = 3;
}  // namespace key_credential_status

// A call that did not get as far as a status: the platform offers no key credentials at all,
// or the call itself failed (with the platform's message).
struct KeyCredentialFailure {
  bool unsupported = false;
  std::string message;
};

// What a signing request answered: its status and, on success, the signature bytes.
struct KeyCredentialSignature {
  std::uint32_t status = key_credential_status::kSuccess;
  SecretBytes signature;
};

// Every call blocks until the platform (and the user at its prompt) has answered.
class KeyCredentials {
 public:
  virtual ~KeyCredentials() = default;

  // Whether the platform offers key credentials; a failed query is an error.
  virtual Result<bool, KeyCredentialFailure> is_supported() = 0;
  // Creates the credential of that name, replacing one that exists; answers the status.
  virtual Result<std::uint32_t, KeyCredentialFailure> create(std::string_view name) = 0;
  // Opens the existing credential of that name; answers the status (kNotFound when missing).
  virtual Result<std::uint32_t, KeyCredentialFailure> open(std::string_view name) = 0;
  // Signs the challenge with the credential of that name after the user's verification.
  virtual Result<KeyCredentialSignature, KeyCredentialFailure> sign(
      std::string_view name, std::span<const std::uint8_t> challenge) = 0;
  // Deletes the credential; failures, a missing credential included, are not reported.
  virtual void remove(std::string_view name) = 0;
};

// The Linux layer: the desktop offers no user-verified key credentials with a stable
// signature, so every call reports the platform as unsupported.
class UnsupportedKeyCredentials final : public KeyCredentials {
 public:
  Result<bool, KeyCredentialFailure> is_supported() override { return false; }
  Result<std::uint32_t, KeyCredentialFailure> create(std::string_view) override {
    return KeyCredentialFailure{true, {}};
  }
  Result<std::uint32_t, KeyCredentialFailure> open(std::string_view) override {
    return KeyCredentialFailure{true, {}};
  }
  Result<KeyCredentialSignature, KeyCredentialFailure> sign(
      std::string_view, std::span<const std::uint8_t>) override {
    return KeyCredentialFailure{true, {}};
  }
  void remove(std::string_view) override {}
};

}  // namespace qm::platform
