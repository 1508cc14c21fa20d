/*
 * Derives a 32-byte key from a signature made by a platform credential and seals the vault key
 * under it for the keystore. Enrolling creates the account's credential and later use opens it;
 * both then go through hello_derive_key, which signs a challenge fixed for the account and hashes
 * the signature. The same key comes back only while the credential signs the same challenge with
 * the same bytes. Provider failures and status codes are both turned into HelloError on the way.
 */
#include "qm/platform/biometric_key.h"

#include <sodium.h>

#include "qm/core/crypto/aad.h"
#include "qm/core/crypto/envelope.h"

namespace qm::platform {
namespace {

// Both labels are part of every derived key: changing them locks out every enrolled device.
constexpr std::string_view kChallengeLabel = "qm-biokey-1:";
constexpr std::string_view kKeyLabel = "qm-biometric-vault-key:";
// The lengths are pinned so that an edit which changes them stops the build. The account id
// follows straight after the colon.
static_assert(kChallengeLabel.size() == 12 && kChallengeLabel.back() == ':');
static_assert(kKeyLabel.size() == 23);

constexpr std::string_view kMissingCredential = "Windows Hello 凭据不存在，请重新启用";

HelloError from_failure(const KeyCredentialFailure& failure) {
  // The provider's message is dropped here, because the text for kUnsupported is fixed.
  if (failure.unsupported)
    return HelloError::Kind::kUnsupported;
  return HelloError::failed(failure.message);
}

// Status 0 continues; every other status ends the operation with its fixed meaning.
Result<void, HelloError> check_status(std::uint32_t status) {
  switch (status) {
    case key_credential_status::kSuccess:
      return {};
    case key_credential_status::kNotFound:
      return HelloError::failed(std::string(kMissingCredential));
    case key_credential_status::kUserCancelled:
      return HelloError::Kind::kCancelled;
    default:
      // The number is kept as the detail, so message() ends in "状态码" and the status.
      return HelloError::failed("状态码 " + std::to_string(status));
  }
}

}  // namespace

std::string HelloError::message() const {
  switch (kind_) {
    case Kind::kUnsupported:
      return "本机不支持生物识别";
    case Kind::kCancelled:
      return "用户取消了验证";
    case Kind::kFailed:
      return "生物识别失败：" + detail_;
  }
  return detail_;
}

std::string_view HelloError::code() const {
  switch (kind_) {
    case Kind::kUnsupported:
      return "unsupported";
    case Kind::kCancelled:
      return "cancelled";
    case Kind::kFailed:
      return "biometric_failed";
  }
  return "biometric_failed";
}

std::string hello_availability_text(HelloAvailability availability) {
  switch (availability) {
    case HelloAvailability::kOffline:
      return "Windows Hello 暂时不可用（合盖或键盘未连接）";
    case HelloAvailability::kNotEnrolled:
      return "还没有录入指纹";
    case HelloAvailability::kLockout:
      return "Windows Hello 已被锁定";
    default:
      return "Windows Hello 当前不可用";
  }
}

std::string hello_credential_name(std::string_view account_id) {
  return "Quivermarsh-" + std::string(account_id);
}

HelloAvailability BiometricKeys::hello_supported() {
  auto supported = credentials_.is_supported();
  // A query that fails counts as unsupported; value() is read only after ok().
  return supported.ok() && supported.value() ? HelloAvailability::kAvailable
                                             : HelloAvailability::kUnsupported;
}

Result<core::Key32, HelloError> BiometricKeys::hello_enrol_key(std::string_view account_id) {
  // Checked first, so no credential is created on a device without support.
  if (hello_supported() != HelloAvailability::kAvailable)
    return HelloError::Kind::kUnsupported;
  const std::string name = hello_credential_name(account_id);
  auto created = credentials_.create(name);
  if (!created.ok())
    return from_failure(created.error());
  QM_TRY(check_status(created.value()));
  return hello_derive_key(name, account_id);
}

Result<core::Key32, HelloError> BiometricKeys::hello_sign_key(std::string_view account_id) {
  const std::string name = hello_credential_name(account_id);
  auto opened = credentials_.open(name);
  // There is no support check beforehand: a device without support shows up here, through the
  // failure's unsupported flag.
  if (!opened.ok())
    return from_failure(opened.error());
  QM_TRY(check_status(opened.value()));
  return hello_derive_key(name, account_id);
}

Result<core::Key32, HelloError> BiometricKeys::hello_derive_key(std::string_view credential_name,
                                                                std::string_view account_id) {
  // The challenge is the label and then the id, so the id "ab" gives the 14 bytes
  // "qm-biokey-1:ab". It holds nothing random, since a changing challenge would change the
  // signature and with it the key.
  std::vector<std::uint8_t> challenge(kChallengeLabel.begin(), kChallengeLabel.end());
  challenge.insert(challenge.end(), account_id.begin(), account_id.end());
  auto signed_result = credentials_.sign(credential_name, challenge);
  if (!signed_result.ok())
    return from_failure(signed_result.error());
  KeyCredentialSignature signature = std::move(signed_result).value();
  // Must come before the hashing: a refused signature can carry no bytes, and hashing those would
  // give a key made from the label alone.
  QM_TRY(check_status(signature.status));

  std::array<std::uint8_t, core::kKeySize> digest{};
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(kKeyLabel.data()),
                            kKeyLabel.size());
  // The key is SHA-256 over kKeyLabel followed by the signature; the order is part of the result.
  crypto_hash_sha256_update(&state, signature.signature.data(), signature.signature.size());
  crypto_hash_sha256_final(&state, digest.data());
  sodium_memzero(&state, sizeof state);
  core::Key32 key(digest);
  // Key32 has been built from the digest, so the stack copy is wiped, as the hash state was above.
  sodium_memzero(digest.data(), digest.size());
  return key;
}

// Removes the credential only; a sealed vault key in the keystore stays there.
void BiometricKeys::hello_delete(std::string_view account_id) {
  credentials_.remove(hello_credential_name(account_id));
}

// Ties the sealed key to this account and to "local". Opening needs the same bytes, so a change
// here makes entries already stored unreadable.
std::vector<std::uint8_t> biometric_vault_key_aad(std::string_view account_id) {
  return core::aad_vault_key_device(account_id, "local");
}

Result<void, BiometricStoreError> biometric_store_vault_key(Keystore& keystore,
                                                            std::string_view account_id,
                                                            const core::Key32& vault_key,
                                                            const core::Key32& biometric_key) {
  // Sealing comes first, so a crypto failure leaves the keystore as it was. The vault key is
  // handed to the keystore only in sealed form.
  auto sealed =
      core::envelope_seal(biometric_key, biometric_vault_key_aad(account_id), vault_key.view());
  if (!sealed.ok())
    return BiometricStoreError{BiometricStoreError::Kind::kCrypto, sealed.error()};
  auto stored = keystore.set(account_id, keystore_entries::kBiometricVaultKey, sealed.value());
  // kDecrypt merely fills the crypto field here; kKeystore marks the last field as the one that
  // tells the cause.
  if (!stored.ok())
    return BiometricStoreError{BiometricStoreError::Kind::kKeystore,
                               core::CryptoError::Kind::kDecrypt, std::move(stored).error()};
  return {};
}

}  // namespace qm::platform
