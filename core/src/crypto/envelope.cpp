#include "qm/core/crypto/envelope.h"

#include <sodium.h>

#include "qm/core/crypto/aad.h"
#include "qm/core/crypto/random.h"

namespace qm::core {
namespace {

// libsodium picks its fastest implementations at initialisation; it is safe to call repeatedly.
void ensure_sodium() {
  static const int initialised = sodium_init();
  (void)initialised;  // -1 only when the library cannot initialise at all; the calls then fail.
}

}  // namespace

Result<Bytes, CryptoError> envelope_seal(const Key32& key, ByteView aad, ByteView plaintext) {
  if (plaintext.size() > crypto_aead_xchacha20poly1305_ietf_MESSAGEBYTES_MAX - kEnvelopeOverhead)
    return CryptoError::Kind::kDecrypt;
  ensure_sodium();
  Bytes out(plaintext.size() + kEnvelopeOverhead);
  out[0] = kEnvelopeVersion;
  std::uint8_t* nonce = out.data() + 1;
  QM_TRY(random_fill(std::span(nonce, kEnvelopeNonceSize)));
  unsigned long long written = 0;
  if (crypto_aead_xchacha20poly1305_ietf_encrypt(
          out.data() + 1 + kEnvelopeNonceSize, &written, plaintext.data(), plaintext.size(),
          aad.data(), aad.size(), nullptr, nonce, key.view().data()) != 0)
    return CryptoError::Kind::kDecrypt;
  return out;
}

Result<SecretBytes, CryptoError> envelope_open(const Key32& key, ByteView aad, ByteView envelope) {
  if (envelope.size() <= kEnvelopeOverhead - 1)
    return CryptoError::Kind::kMalformedCiphertext;
  if (envelope[0] != kEnvelopeVersion)
    return CryptoError::unsupported_version(envelope[0]);
  ensure_sodium();
  const std::uint8_t* nonce = envelope.data() + 1;
  const ByteView sealed = envelope.subspan(1 + kEnvelopeNonceSize);
  SecretBytes plain(sealed.size() - kEnvelopeTagSize);
  unsigned long long written = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &written, nullptr, sealed.data(),
                                                 sealed.size(), aad.data(), aad.size(), nonce,
                                                 key.view().data()) != 0)
    return CryptoError::Kind::kDecrypt;
  return plain;
}

Result<Key32, VaultError> envelope_open_key(const Key32& key, ByteView aad, ByteView envelope) {
  // The opened plaintext is a SecretBytes, so it is wiped on every path out of here.
  QM_TRY_ASSIGN(const SecretBytes plain, envelope_open(key, aad, envelope));
  if (plain.size() != kKeySize)
    return CryptoError{CryptoError::Kind::kMalformedCiphertext};
  return Key32(plain.view().first<kKeySize>());
}

Result<SecretBytes, CryptoError> chunk_open(const Key32& file_key, std::string_view owner,
                                            std::uint64_t index, std::uint8_t final_flag,
                                            ByteView envelope) {
  const Bytes aad = aad_chunk(owner, index, final_flag);
  return envelope_open(file_key, aad, envelope);
}

}  // namespace qm::core
