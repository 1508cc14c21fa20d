/*
 * Seals plaintext into a self-contained envelope and opens it again: a version byte, a 24-byte
 * nonce, the ciphertext and a 16-byte tag. The plain functions compute the cipher with libsodium
 * and the chunk functions with OpenSSL, but the format is the same. seal_with and open_into hold
 * the shared framing and receive the cipher as a function pointer, while the in-place functions do
 * their own framing on the caller's memory. The associated data is not stored in the envelope, so
 * the opener has to rebuild it exactly.
 */
#include "qm/core/crypto/envelope.h"

#include <sodium.h>

#include "qm/core/crypto/aad.h"
#include "qm/core/crypto/random.h"
#include "qm/core/crypto/xchacha_evp.h"

namespace qm::core {
namespace {

// libsodium picks its fastest implementations at initialisation; it is safe to call repeatedly.
void ensure_sodium() {
  // A function-local static is initialised once even when several threads arrive together, so
  // later calls cost only a check.
  static const int initialised = sodium_init();
  (void)initialised;  // -1 only when the library cannot initialise at all; the calls then fail.
}

// One computation of XChaCha20-Poly1305: ciphertext and tag of a plaintext, or the reverse.
using SealCipher = Result<void, CryptoError> (*)(const Key32&, XChaChaNonce, ByteView, ByteView,
                                                 std::span<std::uint8_t>);
using OpenCipher = SealCipher;

// Writes the ciphertext with the tag right behind it, so out needs 16 bytes more than the
// plaintext; seal_with allocates exactly that.
Result<void, CryptoError> sodium_seal(const Key32& key, XChaChaNonce nonce, ByteView aad,
                                      ByteView plaintext, std::span<std::uint8_t> out) {
  ensure_sodium();
  unsigned long long written = 0;
  if (crypto_aead_xchacha20poly1305_ietf_encrypt(out.data(), &written, plaintext.data(),
                                                 plaintext.size(), aad.data(), aad.size(), nullptr,
                                                 nonce.data(), key.view().data()) != 0)
    return CryptoError::Kind::kDecrypt;
  return {};
}

// A wrong key, nonce, associated data or altered byte gives the same kDecrypt, since the tag check
// cannot tell them apart.
Result<void, CryptoError> sodium_open(const Key32& key, XChaChaNonce nonce, ByteView aad,
                                      ByteView sealed, std::span<std::uint8_t> out) {
  ensure_sodium();
  unsigned long long written = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(out.data(), &written, nullptr, sealed.data(),
                                                 sealed.size(), aad.data(), aad.size(),
                                                 nonce.data(), key.view().data()) != 0)
    return CryptoError::Kind::kDecrypt;
  return {};
}

Result<Bytes, CryptoError> seal_with(SealCipher cipher, const Key32& key, ByteView aad,
                                     ByteView plaintext) {
  // Besides keeping to the cipher's limit, this stops the addition in the allocation below from
  // wrapping round to a small size.
  if (plaintext.size() > crypto_aead_xchacha20poly1305_ietf_MESSAGEBYTES_MAX - kEnvelopeOverhead)
    return CryptoError::Kind::kDecrypt;
  // A 100-byte plaintext gives 141 bytes: 1 for the version, 24 for the nonce, 100 of ciphertext
  // and 16 for the tag.
  Bytes out(plaintext.size() + kEnvelopeOverhead);
  out[0] = kEnvelopeVersion;
  const std::span<std::uint8_t, kEnvelopeNonceSize> nonce(out.data() + 1, kEnvelopeNonceSize);
  // The nonce is drawn anew for each seal, because using one twice with the same key would break
  // the cipher. Without random bytes nothing is sealed.
  QM_TRY(random_nonce_fill(nonce));
  QM_TRY(cipher(key, nonce, aad, plaintext, std::span(out).subspan(kEnvelopeHeadSize)));
  return out;
}

Result<void, CryptoError> open_into(OpenCipher cipher, const Key32& key, ByteView aad,
                                    ByteView envelope, SecretBytes& plain) {
  // Cleared before the checks, so that an early return cannot leave an earlier plaintext in a
  // buffer the caller uses again.
  plain.clear();
  // An envelope of 41 bytes is the shortest accepted and opens to an empty plaintext; 40 bytes are
  // refused. The check comes before byte 0 is read and before the tag size is subtracted below.
  if (envelope.size() <= kEnvelopeOverhead - 1)
    return CryptoError::Kind::kMalformedCiphertext;
  if (envelope[0] != kEnvelopeVersion)
    return CryptoError::unsupported_version(envelope[0]);
  const XChaChaNonce nonce(envelope.data() + 1, kEnvelopeNonceSize);
  const ByteView sealed = envelope.subspan(1 + kEnvelopeNonceSize);
  // Every byte is written by the cipher, or wiped below when it fails.
  plain.resize_for_overwrite(sealed.size() - kEnvelopeTagSize);
  Result<void, CryptoError> opened = cipher(key, nonce, aad, sealed, plain.span());
  if (!opened.ok())
    plain.clear();
  return opened;
}

Result<SecretBytes, CryptoError> open_with(OpenCipher cipher, const Key32& key, ByteView aad,
                                           ByteView envelope) {
  SecretBytes plain;
  QM_TRY(open_into(cipher, key, aad, envelope, plain));
  return plain;
}

}  // namespace

Result<Bytes, CryptoError> envelope_seal(const Key32& key, ByteView aad, ByteView plaintext) {
  return seal_with(sodium_seal, key, aad, plaintext);
}

Result<SecretBytes, CryptoError> envelope_open(const Key32& key, ByteView aad, ByteView envelope) {
  return open_with(sodium_open, key, aad, envelope);
}

// Writes into the caller's buffer, so one buffer can serve a run of envelopes.
Result<void, CryptoError> envelope_open_into(const Key32& key, ByteView aad, ByteView envelope,
                                             SecretBytes& plain) {
  return open_into(sodium_open, key, aad, envelope, plain);
}

Result<Bytes, CryptoError> chunk_envelope_seal(const Key32& key, ByteView aad, ByteView plaintext) {
  return seal_with(xchacha_evp_seal, key, aad, plaintext);
}

Result<SecretBytes, CryptoError> chunk_envelope_open(const Key32& key, ByteView aad,
                                                     ByteView envelope) {
  return open_with(xchacha_evp_open, key, aad, envelope);
}

// The caller places the plaintext at offset 25 and leaves 16 bytes free after it: for 100 bytes, a
// 141-byte span with the text at 25 to 124. If the nonce or the cipher fails, the whole span is
// wiped, plaintext included, so the caller cannot retry from it.
Result<void, CryptoError> chunk_envelope_seal_in_place(const Key32& key, ByteView aad,
                                                       std::span<std::uint8_t> envelope) {
  if (envelope.size() < kEnvelopeOverhead)
    return CryptoError::Kind::kDecrypt;
  envelope[0] = kEnvelopeVersion;
  const std::span<std::uint8_t, kEnvelopeNonceSize> nonce(envelope.data() + 1, kEnvelopeNonceSize);
  const std::span<std::uint8_t> sealed = envelope.subspan(kEnvelopeHeadSize);
  Result<void, CryptoError> done = random_nonce_fill(nonce);
  // Input and output start at the same address, an overlap OpenSSL accepts; a shifted one would
  // not do.
  if (done.ok())
    done =
        xchacha_evp_seal(key, nonce, aad, sealed.first(sealed.size() - kEnvelopeTagSize), sealed);
  if (!done.ok())
    secure_zero(envelope.data(), envelope.size());
  return done;
}

// Head, body and tag come as separate spans, and the plaintext replaces the ciphertext in the
// body. On failure the body is zeros, whether the version or the tag was refused.
Result<void, CryptoError> chunk_envelope_open_in_place(const Key32& key, ByteView aad,
                                                       const EnvelopeParts& parts) {
  if (parts.head[0] != kEnvelopeVersion) {
    secure_zero(parts.body.data(), parts.body.size());
    return CryptoError::unsupported_version(parts.head[0]);
  }
  const XChaChaNonce nonce(parts.head.data() + 1, kEnvelopeNonceSize);
  return xchacha_evp_open_detached(key, nonce, aad, parts.body, parts.tag, parts.body);
}

Result<Key32, VaultError> envelope_open_key(const Key32& key, ByteView aad, ByteView envelope) {
  // The opened plaintext is a SecretBytes, so it is wiped on every path out of here.
  QM_TRY_ASSIGN(const SecretBytes plain, envelope_open(key, aad, envelope));
  // Taking the first kKeySize bytes of a shorter span is undefined, and a longer plaintext would
  // be cut silently, so the size must match exactly.
  if (plain.size() != kKeySize)
    return CryptoError{CryptoError::Kind::kMalformedCiphertext};
  return Key32(plain.view().first<kKeySize>());
}

Result<SecretBytes, CryptoError> chunk_open(const Key32& file_key, std::string_view owner,
                                            std::uint64_t index, std::uint8_t final_flag,
                                            ByteView envelope) {
  // The associated data comes from the position the caller expects, not from the envelope, so a
  // chunk moved from index 3 to 4 fails its tag check.
  const Bytes aad = aad_chunk(owner, index, final_flag);
  return chunk_envelope_open(file_key, aad, envelope);
}

}  // namespace qm::core
