// core/crypto/kdf.h — from master password, Secret Key and account salt to the two keys the
// vault uses: the wrapping key of the Vault Key and the account-server authentication key.
#pragma once

#include <string_view>

#include "qm/core/crypto/crypto_error.h"
#include "qm/core/crypto/envelope.h"
#include "qm/core/crypto/kdf_params.h"
#include "qm/core/crypto/key32.h"
#include "qm/core/crypto/secret_key.h"
#include "qm/core/result.h"

namespace qm::core {

// The HKDF pseudorandom key of one derivation, kept only for expanding the two keys. Move-only
// and zeroed when released.
class MasterSecret {
 public:
  explicit MasterSecret(Key32 prk) : prk_(std::move(prk)) {}
  const Key32& prk() const { return prk_; }

 private:
  Key32 prk_;
};

// Checks the parameters (ranges and resource caps, before any work), normalises the password to
// NFKD, runs Argon2id over it with the account salt, and extracts HKDF-SHA256 with the Secret
// Key as salt over the Argon2id output. Fails with InvalidKdfParams; every intermediate buffer is
// wiped on both paths.
Result<MasterSecret, CryptoError> kdf_master_secret(std::string_view password,
                                                    const SecretKey& secret_key, ByteView salt,
                                                    const KdfParams& params);

// The key that wraps the Vault Key (HKDF-Expand with the encryption label). Cannot fail.
Key32 kdf_wrapping_key(const MasterSecret& secret);

// The key that proves the password to the account server (HKDF-Expand with the authentication
// label). Cannot fail.
Key32 kdf_auth_key(const MasterSecret& secret);

}  // namespace qm::core
