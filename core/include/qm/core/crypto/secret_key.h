// core/crypto/secret_key.h — the 16-byte Secret Key that stays on the device, and its text form
// "QM1-XXXXXX-XXXXX-XXXXX-XXXXX-XXXXX" in Crockford base32.
#pragma once

#include <string_view>

#include "qm/core/crypto/crypto_error.h"
#include "qm/core/crypto/fixed_secret.h"
#include "qm/core/result.h"
#include "qm/core/util/secret.h"

namespace qm::core {

struct SecretKeyTag;
using SecretKey = FixedSecret<16, SecretKeyTag>;

inline constexpr std::string_view kSecretKeyPrefix = "QM1";

// The 34-character text: "QM1", then the 26 base32 characters in groups of 6, 5, 5, 5 and 5,
// each group after a hyphen.
SecretString secret_key_to_text(const SecretKey& key);

// Reads typed or stored text. White space (Unicode White_Space) and hyphens are dropped and
// ASCII letters taken as upper case; then the text must be "QM1" and 26 characters of the
// alphabet (O read as 0, I and L as 1) in canonical form (the last character's two low bits
// zero). Any failure is InvalidSecretKey, without saying which rule failed.
Result<SecretKey, CryptoError> secret_key_from_text(std::string_view text);

// Overwrites the key with zeros.
inline void secret_key_wipe(SecretKey& key) {
  key.wipe();
}

}  // namespace qm::core
