/*
 * Plays a credential provider in memory: each name has a random HMAC-SHA256 key, and signing
 * returns the MAC of the challenge. create, open and sign first ask take_injected whether a
 * prepared answer or lack of support replaces the real work. One mutex guards the keys, the
 * prepared answer and the prompt count.
 */
#include "qm/platform/memory_key_credentials.h"

#include <sodium.h>

#include "qm/core/crypto/random.h"

namespace qm::platform {

Result<bool, KeyCredentialFailure> MemoryKeyCredentials::is_supported() {
  std::lock_guard lock(mutex_);
  return supported_;
}

// Call with mutex_ held. Lack of support wins and leaves the prepared answer waiting; so does a
// call of another kind. A match uses the answer up, so it serves once.
std::optional<Result<std::uint32_t, KeyCredentialFailure>> MemoryKeyCredentials::take_injected(
    Call call) {
  if (!supported_)
    return Result<std::uint32_t, KeyCredentialFailure>(KeyCredentialFailure{true, {}});
  if (!injected_ || injected_->call != call)
    return std::nullopt;
  Injected injected = std::move(*injected_);
  injected_.reset();
  if (injected.status)
    return Result<std::uint32_t, KeyCredentialFailure>(*injected.status);
  return Result<std::uint32_t, KeyCredentialFailure>(
      KeyCredentialFailure{false, std::move(injected.failure)});
}

Result<std::uint32_t, KeyCredentialFailure> MemoryKeyCredentials::create(std::string_view name) {
  std::lock_guard lock(mutex_);
  if (auto injected = take_injected(Call::kCreate))
    return std::move(*injected);
  auto key = core::random_secret(crypto_auth_hmacsha256_KEYBYTES);
  if (!key.ok())
    return KeyCredentialFailure{false, "random source unavailable"};
  ++prompts_;
  // Creating a name again replaces its key, so the same challenge is signed differently from then
  // on.
  keys_.insert_or_assign(std::string(name), std::move(key).value());
  return key_credential_status::kSuccess;
}

Result<std::uint32_t, KeyCredentialFailure> MemoryKeyCredentials::open(std::string_view name) {
  std::lock_guard lock(mutex_);
  if (auto injected = take_injected(Call::kOpen))
    return std::move(*injected);
  // Opening only looks the name up; unlike create and sign, it does not count as a prompt.
  return keys_.contains(name) ? key_credential_status::kSuccess : key_credential_status::kNotFound;
}

Result<KeyCredentialSignature, KeyCredentialFailure> MemoryKeyCredentials::sign(
    std::string_view name, std::span<const std::uint8_t> challenge) {
  std::lock_guard lock(mutex_);
  if (auto injected = take_injected(Call::kSign)) {
    if (!injected->ok())
      return std::move(*injected).error();
    // A prepared status comes with an empty signature, whatever the status is.
    return KeyCredentialSignature{injected->value(), {}};
  }
  const auto it = keys_.find(name);
  if (it == keys_.end())
    return KeyCredentialSignature{key_credential_status::kNotFound, {}};
  ++prompts_;
  KeyCredentialSignature out{key_credential_status::kSuccess,
                             SecretBytes(crypto_auth_hmacsha256_BYTES)};
  crypto_auth_hmacsha256_state state;
  // HMAC gives the same 32 bytes for the same key and challenge, which lets BiometricKeys derive
  // the same key at enrolment and later.
  crypto_auth_hmacsha256_init(&state, it->second.data(), it->second.size());
  crypto_auth_hmacsha256_update(&state, challenge.data(), challenge.size());
  crypto_auth_hmacsha256_final(&state, out.signature.data());
  sodium_memzero(&state, sizeof state);
  return out;
}

void MemoryKeyCredentials::remove(std::string_view name) {
  std::lock_guard lock(mutex_);
  const auto it = keys_.find(name);
  if (it != keys_.end())
    keys_.erase(it);
}

void MemoryKeyCredentials::set_supported(bool supported) {
  std::lock_guard lock(mutex_);
  supported_ = supported;
}

// There is one slot, shared with fail_next: a second call before the first is used replaces it,
// even for another kind of call.
void MemoryKeyCredentials::answer_next(Call call, std::uint32_t status) {
  std::lock_guard lock(mutex_);
  injected_ = Injected{call, status, {}};
}

void MemoryKeyCredentials::fail_next(Call call, std::string message) {
  std::lock_guard lock(mutex_);
  // The missing status is what makes take_injected return a failure with this message.
  injected_ = Injected{call, std::nullopt, std::move(message)};
}

int MemoryKeyCredentials::prompts() const {
  std::lock_guard lock(mutex_);
  return prompts_;
}

}  // namespace qm::platform
