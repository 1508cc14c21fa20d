// core/crypto/xchacha_evp.h — XChaCha20-Poly1305 (the IETF form with a 24-byte nonce) computed
// as HChaCha20 of the key and the nonce's first 16 bytes, then OpenSSL's ChaCha20-Poly1305 under
// that subkey with the nonce 00000000 followed by the nonce's last 8 bytes. The bytes are
// libsodium's own; OpenSSL's vector code makes large file chunks about twice as fast.
#pragma once

#include <cstdint>
#include <span>

#include "qm/core/crypto/crypto_error.h"
#include "qm/core/crypto/key32.h"
#include "qm/core/result.h"

namespace qm::core {

inline constexpr std::size_t kXChaChaNonceSize = 24;
inline constexpr std::size_t kXChaChaTagSize = 16;

using XChaChaNonce = std::span<const std::uint8_t, kXChaChaNonceSize>;

// Writes the ciphertext followed by the tag: `out` holds exactly plaintext.size() + 16 bytes, and
// may begin where the plaintext does, which is then sealed in place.
// Fails with Decrypt when the cipher refuses (a plaintext of 2 GiB or more).
Result<void, CryptoError> xchacha_evp_seal(const Key32& key, XChaChaNonce nonce,
                                           std::span<const std::uint8_t> aad,
                                           std::span<const std::uint8_t> plaintext,
                                           std::span<std::uint8_t> out);

// Opens ciphertext followed by tag into `out` (exactly 16 bytes shorter). A failed
// authentication is Decrypt and leaves `out` zeroed.
Result<void, CryptoError> xchacha_evp_open(const Key32& key, XChaChaNonce nonce,
                                           std::span<const std::uint8_t> aad,
                                           std::span<const std::uint8_t> sealed,
                                           std::span<std::uint8_t> out);

// The same with the tag apart from the ciphertext; `out` is as long as the ciphertext and may be
// the ciphertext itself, which is then opened in place.
Result<void, CryptoError> xchacha_evp_open_detached(
    const Key32& key, XChaChaNonce nonce, std::span<const std::uint8_t> aad,
    std::span<const std::uint8_t> ciphertext, std::span<const std::uint8_t, kXChaChaTagSize> tag,
    std::span<std::uint8_t> out);

}  // namespace qm::core
