#include "qm/core/crypto/kdf.h"

#include <optional>

#include "qm/core/crypto/argon2id.h"
#include "qm/core/crypto/hkdf.h"
#include "qm/core/util/unicode.h"

namespace qm::core {
namespace {

// Part of every stored wrap and of the account server's record: never change.
constexpr std::string_view kWrapLabel = "qm-enc";
constexpr std::string_view kAuthLabel = "qm-auth";
static_assert(kWrapLabel.size() == 6 && kAuthLabel.size() == 7);

}  // namespace

Result<MasterSecret, CryptoError> kdf_master_secret(std::string_view password,
                                                    const SecretKey& secret_key, ByteView salt,
                                                    const KdfParams& params) {
  QM_TRY(kdf_params_check(params, std::nullopt));
  // Composed and decomposed forms of the same password, and full-width letters and their ASCII
  // forms, must give the same keys on every device. Passwords arrive from JSON, so they are
  // well-formed; should one not be, its bytes are hashed as they are.
  const std::optional<SecretString> normalised = nfkd_secret(password);
  const ByteView bytes = normalised ? normalised->bytes() : as_bytes(password);
  QM_TRY_ASSIGN(const SecretBytes hashed, argon2id_hash(bytes, salt, params));
  return MasterSecret(hkdf_sha256_extract(secret_key.view(), hashed.view()));
}

Key32 kdf_wrapping_key(const MasterSecret& secret) {
  return hkdf_sha256_expand32(secret.prk(), kWrapLabel);
}

Key32 kdf_auth_key(const MasterSecret& secret) {
  return hkdf_sha256_expand32(secret.prk(), kAuthLabel);
}

}  // namespace qm::core
