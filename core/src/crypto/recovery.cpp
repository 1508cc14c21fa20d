/*
 * Converts a recovery code to and from grouped text, and derives from it the key that seals the
 * vault key. Typed text is normalised first, so hyphens, spaces and lower case do not matter.
 * Plain strings and byte buffers that held the code are wiped by hand on the way out.
 */
#include "qm/core/crypto/recovery.h"

#include <string>

#include "qm/core/crypto/aad.h"
#include "qm/core/crypto/hkdf.h"
#include "qm/core/crypto/key_text.h"
#include "qm/core/util/base32.h"

namespace qm::core {
namespace {

// At 5 bits a character this is 160 bits, exactly 20 bytes, so no spare bits are left over.
constexpr std::size_t kCodeChars = 32;
constexpr std::size_t kGroupChars = 4;
// Part of every stored recovery wrap: never changes.
constexpr std::string_view kRecoveryLabel = "qm-recovery";
static_assert(kRecoveryLabel.size() == 11);

}  // namespace

SecretString recovery_code_to_text(const RecoveryCode& code) {
  std::string chars = crockford_encode(code.view());
  SecretString text;
  // Room for 40 characters, one more than the 39 used: 32 and seven hyphens.
  text.reserve(kCodeChars + kCodeChars / kGroupChars);
  for (std::size_t at = 0; at < chars.size(); at += kGroupChars) {
    if (at != 0)
      text.push_back('-');
    text.append(std::string_view(chars).substr(at, kGroupChars));
  }
  secure_zero(chars.data(), chars.size());
  return text;
}

Result<RecoveryCode, CryptoError> recovery_code_from_text(std::string_view text) {
  constexpr CryptoError kInvalid{CryptoError::Kind::kInvalidRecoveryCode};
  const SecretString normalised = key_text_normalise(text);
  if (normalised.size() != kCodeChars)
    return kInvalid;
  auto decoded = crockford_decode(normalised.view());
  if (!decoded)
    return kInvalid;
  if (decoded->size() != RecoveryCode::kSize) {
    secure_zero(decoded->data(), decoded->size());
    return kInvalid;
  }
  RecoveryCode code(
      std::span<const std::uint8_t, RecoveryCode::kSize>(decoded->data(), RecoveryCode::kSize));
  secure_zero(decoded->data(), decoded->size());
  return code;
}

// Extracts with the salt, then expands under the fixed label. The same code with another salt
// gives a different key, so opening a wrap needs the salt it was made with.
Key32 recovery_key(const RecoveryCode& code, ByteView salt) {
  const Key32 prk = hkdf_sha256_extract(salt, code.view());
  return hkdf_sha256_expand32(prk, kRecoveryLabel);
}

Result<Bytes, CryptoError> recovery_wrap(ByteView salt, std::string_view account_id,
                                         const Key32& vault_key, const RecoveryCode& code) {
  const Key32 key = recovery_key(code, salt);
  return envelope_seal(key, aad_vault_key_recovery(account_id), vault_key.view());
}

}  // namespace qm::core
