// core/crypto/envelope.h — sealed values: XChaCha20-Poly1305 under a 32-byte key, bound to their
// use by associated data (see aad.h).
//
// Layout: version byte 1 | 24-byte nonce | ciphertext | 16-byte tag. An envelope is the
// plaintext length + 41 bytes; 40 bytes or fewer is malformed.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "qm/core/crypto/crypto_error.h"
#include "qm/core/crypto/key32.h"
#include "qm/core/result.h"
#include "qm/core/util/secret.h"
#include "qm/core/vault_error.h"

namespace qm::core {

inline constexpr std::uint8_t kEnvelopeVersion = 1;
inline constexpr std::size_t kEnvelopeNonceSize = 24;
inline constexpr std::size_t kEnvelopeTagSize = 16;
inline constexpr std::size_t kEnvelopeOverhead = 1 + kEnvelopeNonceSize + kEnvelopeTagSize;

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline ByteView as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Seals the plaintext with a fresh random nonce. Fails with RandomUnavailable when the OS
// random source fails (nothing is produced), or Decrypt if the cipher refuses the length.
Result<Bytes, CryptoError> envelope_seal(const Key32& key, ByteView aad, ByteView plaintext);

// Opens an envelope. Checks in order: 40 bytes or fewer is MalformedCiphertext, a first byte
// other than 1 is UnsupportedVersion (carrying it), a failed authentication is Decrypt.
Result<SecretBytes, CryptoError> envelope_open(const Key32& key, ByteView aad, ByteView envelope);
// The same into `plain`, whose former bytes are wiped and whose room is used again: a reader of
// many envelopes opens them all in one buffer. Empty after a failure.
Result<void, CryptoError> envelope_open_into(const Key32& key, ByteView aad, ByteView envelope,
                                             SecretBytes& plain);

// Opens an envelope that holds a 32-byte key. A plaintext of another length is
// MalformedCiphertext (and is wiped). Errors come wrapped as VaultError::Crypto.
Result<Key32, VaultError> envelope_open_key(const Key32& key, ByteView aad, ByteView envelope);

// The same envelopes for the large values, file chunks and their derived images: computed
// through OpenSSL's vector code (xchacha_evp.h), byte for byte what the two above make and open.
Result<Bytes, CryptoError> chunk_envelope_seal(const Key32& key, ByteView aad, ByteView plaintext);
Result<SecretBytes, CryptoError> chunk_envelope_open(const Key32& key, ByteView aad,
                                                     ByteView envelope);

// Seals as chunk_envelope_seal does, in place: `envelope` holds the plaintext after the room of
// the head (kEnvelopeHeadSize bytes) and has the room of the tag after it; the version, a fresh
// nonce and the tag are written around the ciphertext. On failure the whole of it is zeroed.
Result<void, CryptoError> chunk_envelope_seal_in_place(const Key32& key, ByteView aad,
                                                       std::span<std::uint8_t> envelope);

// A chunk envelope read as three parts, so that its ciphertext can be opened where it lies:
// the version byte and nonce, the ciphertext, and the tag.
inline constexpr std::size_t kEnvelopeHeadSize = 1 + kEnvelopeNonceSize;
struct EnvelopeParts {
  std::span<const std::uint8_t, kEnvelopeHeadSize> head;
  std::span<std::uint8_t> body;
  std::span<const std::uint8_t, kEnvelopeTagSize> tag;
};

// Opens the body in place, checking as envelope_open does (a version other than 1 is
// UnsupportedVersion, a failed authentication Decrypt); on failure the body is zeroed.
Result<void, CryptoError> chunk_envelope_open_in_place(const Key32& key, ByteView aad,
                                                       const EnvelopeParts& parts);

// Opens one chunk of a file: builds the chunk's associated data from owner, index and the
// final-chunk flag, then proceeds as envelope_open.
Result<SecretBytes, CryptoError> chunk_open(const Key32& file_key, std::string_view owner,
                                            std::uint64_t index, std::uint8_t final_flag,
                                            ByteView envelope);

}  // namespace qm::core
