// core/crypto/recovery.h — the optional 20-byte recovery code, its text form of eight groups of
// four Crockford base32 characters, and the recovery key that wraps a second copy of the Vault
// Key.
#pragma once

#include <string_view>

#include "qm/core/crypto/crypto_error.h"
#include "qm/core/crypto/envelope.h"
#include "qm/core/crypto/fixed_secret.h"
#include "qm/core/crypto/key32.h"
#include "qm/core/result.h"
#include "qm/core/util/secret.h"

namespace qm::core {

struct RecoveryCodeTag;
using RecoveryCode = FixedSecret<20, RecoveryCodeTag>;

// The 39-character text: 32 base32 characters in 8 groups of 4 joined by hyphens.
SecretString recovery_code_to_text(const RecoveryCode& code);

// Reads typed text: normalised as for the Secret Key, then exactly 32 characters of the
// alphabet (O read as 0, I and L as 1). Any failure is InvalidRecoveryCode.
Result<RecoveryCode, CryptoError> recovery_code_from_text(std::string_view text);

// HKDF-SHA256 with the account salt as salt and the code as input key material, expanded with
// the fixed recovery label. Cannot fail.
Key32 recovery_key(const RecoveryCode& code, ByteView salt);

// The envelope for the account row's wrapped_by_recovery: the Vault Key sealed under the
// recovery key with aad_vault_key_recovery(account id). Fails only with RandomUnavailable.
Result<Bytes, CryptoError> recovery_wrap(ByteView salt, std::string_view account_id,
                                         const Key32& vault_key, const RecoveryCode& code);

}  // namespace qm::core
