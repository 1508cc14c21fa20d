// The file chunks' cipher through OpenSSL against libsodium's XChaCha20-Poly1305: byte-identical
// envelopes over a table of sizes with random associated data, each opened by the other, and
// every kind of tampering refused.
#include <gtest/gtest.h>
#include <sodium.h>

#include <vector>

#include "qm/core/crypto/envelope.h"
#include "qm/core/crypto/random.h"
#include "qm/core/crypto/xchacha_evp.h"

namespace qm::core {
namespace {

// Checks the OpenSSL-based XChaCha20-Poly1305 code against libsodium by building the same envelope
// through both and comparing the results. Two helpers lay out version, nonce, ciphertext and tag
// identically, so with equal inputs the only possible difference is the cipher output. The first
// test then crosses the openers and sealers over several sizes. The second damages one valid
// envelope in different ways and checks which error comes back, then calls the low-level open
// directly to inspect its output buffer.
Bytes random_bytes(std::size_t n) {
  Bytes out(n);
  EXPECT_TRUE(random_fill(out).ok());
  return out;
}

// libsodium's own envelope of the plaintext under the nonce: version, nonce, ciphertext, tag.
Bytes sodium_envelope(const Key32& key, const Bytes& nonce, const Bytes& aad,
                      const Bytes& plaintext) {
  Bytes out(1 + kEnvelopeNonceSize + plaintext.size() + kEnvelopeTagSize);
  out[0] = kEnvelopeVersion;
  std::copy(nonce.begin(), nonce.end(), out.begin() + 1);
  unsigned long long written = 0;
  // The ciphertext starts right after the header and libsodium appends the tag directly behind it,
  // which is why the buffer reserves the tag size at its end. The nullptr is the secret nonce
  // argument, which this construction does not use.
  EXPECT_EQ(crypto_aead_xchacha20poly1305_ietf_encrypt(
                out.data() + 1 + kEnvelopeNonceSize, &written, plaintext.data(), plaintext.size(),
                aad.data(), aad.size(), nullptr, nonce.data(), key.view().data()),
            0);
  return out;
}

Bytes evp_envelope(const Key32& key, const Bytes& nonce, const Bytes& aad, const Bytes& plaintext) {
  Bytes out(1 + kEnvelopeNonceSize + plaintext.size() + kEnvelopeTagSize);
  out[0] = kEnvelopeVersion;
  std::copy(nonce.begin(), nonce.end(), out.begin() + 1);
  // The seal call receives only the room for ciphertext and tag; the version and nonce in front of
  // it have to be written here.
  EXPECT_TRUE(xchacha_evp_seal(key, XChaChaNonce(nonce.data(), kXChaChaNonceSize), aad, plaintext,
                               std::span(out).subspan(1 + kEnvelopeNonceSize))
                  .ok());
  return out;
}

TEST(XChaChaEvpTest, EnvelopesAreLibsodiumsByteForByteAndOpenBothWays) {
  ASSERT_GE(sodium_init(), 0);
  for (const std::size_t size :
       {std::size_t(0), std::size_t(1), std::size_t(65536), std::size_t(4) << 20}) {
    SCOPED_TRACE(size);
    const Key32 key = *random_key32();
    const Bytes nonce = random_bytes(kEnvelopeNonceSize);
    // randombytes_uniform(96) yields 0 to 95, so the associated data is 1 to 96 bytes long and
    // never empty.
    const Bytes aad = random_bytes(1 + randombytes_uniform(96));
    const Bytes plaintext = random_bytes(size);

    const Bytes ours = evp_envelope(key, nonce, aad, plaintext);
    const Bytes theirs = sodium_envelope(key, nonce, aad, plaintext);
    ASSERT_EQ(ours, theirs);

    // Ours opened by libsodium (envelope_open), libsodium's by ours, and ours by ours.
    const auto by_sodium = envelope_open(key, aad, ours);
    ASSERT_TRUE(by_sodium.ok());
    // The four-iterator form also compares lengths, so a truncated or overlong plaintext fails
    // too.
    EXPECT_TRUE(std::equal(plaintext.begin(), plaintext.end(), by_sodium->view().begin(),
                           by_sodium->view().end()));
    const auto by_evp = chunk_envelope_open(key, aad, theirs);
    ASSERT_TRUE(by_evp.ok());
    EXPECT_TRUE(std::equal(plaintext.begin(), plaintext.end(), by_evp->view().begin(),
                           by_evp->view().end()));
    // This sealer takes no nonce from the caller, so its bytes cannot be compared with the
    // envelopes above; opening it with the other implementation is the check instead.
    const auto sealed = chunk_envelope_seal(key, aad, plaintext);
    ASSERT_TRUE(sealed.ok());
    const auto round = envelope_open(key, aad, *sealed);
    ASSERT_TRUE(round.ok()) << "a fresh nonce, still libsodium's construction";
    EXPECT_EQ(round->size(), plaintext.size());
  }
}

TEST(XChaChaEvpTest, TamperingIsRefused) {
  const Key32 key = *random_key32();
  const Bytes aad = random_bytes(40);
  const Bytes plaintext = random_bytes(65536);
  const Bytes good = *chunk_envelope_seal(key, aad, plaintext);
  // Offsets count from the version byte at 0, so the nonce starts at 1. HChaCha20 consumes its
  // first 16 bytes, envelope bytes 1 to 16, and offset 21 falls in the remaining 8.
  const struct {
    const char* what;
    std::size_t flipped;  // the byte whose lowest bit is flipped
  } cases[] = {
      {"nonce, HChaCha20 half", 1},
      {"nonce, ChaCha20 half", 1 + 20},
      {"ciphertext", 1 + kEnvelopeNonceSize + 100},
      {"tag", good.size() - 1},
  };
  for (const auto& c : cases) {
    Bytes bad = good;
    bad[c.flipped] ^= 1;
    EXPECT_EQ(chunk_envelope_open(key, aad, bad).error(), CryptoError::Kind::kDecrypt) << c.what;
  }
  Bytes other_aad = aad;
  other_aad[0] ^= 1;
  EXPECT_EQ(chunk_envelope_open(key, other_aad, good).error(), CryptoError::Kind::kDecrypt);
  EXPECT_EQ(chunk_envelope_open(*random_key32(), aad, good).error(), CryptoError::Kind::kDecrypt);
  const Bytes cut(good.begin(), good.end() - 1);
  // One byte short still leaves room for header and tag, so the envelope is well formed and fails
  // at authentication; below kEnvelopeOverhead it is rejected as malformed.
  EXPECT_EQ(chunk_envelope_open(key, aad, cut).error(), CryptoError::Kind::kDecrypt);
  EXPECT_EQ(chunk_envelope_open(key, aad, ByteView(good).first(kEnvelopeOverhead - 1)).error(),
            CryptoError::Kind::kMalformedCiphertext);

  // A refused opening leaves nothing of the plaintext behind in the caller's buffer.
  Bytes bad = good;
  bad.back() ^= 1;
  // The nonzero fill makes the final comparison meaningful: zeros can only be there if the failed
  // open wrote them.
  std::vector<std::uint8_t> out(plaintext.size(), 0xAA);
  const ByteView sealed = ByteView(bad).subspan(1 + kEnvelopeNonceSize);
  EXPECT_FALSE(
      xchacha_evp_open(key, XChaChaNonce(bad.data() + 1, kXChaChaNonceSize), aad, sealed, out)
          .ok());
  EXPECT_EQ(out, std::vector<std::uint8_t>(plaintext.size(), 0));
}

}  // namespace
}  // namespace qm::core
