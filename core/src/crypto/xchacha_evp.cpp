/*
 * Computes XChaCha20-Poly1305 with OpenSSL, whose ChaCha20-Poly1305 takes only a 12-byte nonce.
 * libsodium's HChaCha20 first turns the key and part of the 24-byte nonce into a subkey, and the
 * rest of the nonce goes to OpenSSL. Sealing and opening both start from ietf_cipher_started,
 * which returns a context that has already taken in the associated data. Opening with a joined tag
 * only splits the input and passes it to the detached form.
 */
#include "qm/core/crypto/xchacha_evp.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>

#include "qm/core/util/secure_memory.h"

namespace qm::core {
namespace {

struct CipherFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

// The ChaCha20-Poly1305 key and nonce of one XChaCha nonce; the subkey is zeroed with it.
struct IetfParameters {
  Key32 subkey;
  std::array<std::uint8_t, 12> nonce{};
};

// Nonce bytes 0 to 15 go into the subkey. Bytes 16 to 23 become bytes 4 to 11 of the short nonce,
// whose first four stay zero, as the XChaCha construction requires.
IetfParameters ietf_parameters(const Key32& key, XChaChaNonce nonce) {
  IetfParameters p;
  crypto_core_hchacha20(p.subkey.span().data(), nonce.data(), key.view().data(), nullptr);
  std::copy(nonce.begin() + 16, nonce.end(), p.nonce.begin() + 4);
  return p;
}

// OpenSSL takes these lengths as int, so a larger size would turn negative or be cut by the casts
// below.
bool fits_int(std::size_t n) {
  return n <= static_cast<std::size_t>(INT_MAX);
}

// Gives null on failure, so callers need a single test. The context holds its own copy of subkey
// and nonce, which lets p be wiped on return.
CipherCtx ietf_cipher_started(const Key32& key, XChaChaNonce nonce,
                              std::span<const std::uint8_t> aad, bool encrypt) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || !fits_int(aad.size()))
    return nullptr;
  const IetfParameters p = ietf_parameters(key, nonce);
  int ignored = 0;
  // An update without an output buffer marks its input as associated data, and it has to come
  // before the text. Empty data is skipped, as its pointer may be null.
  if (EVP_CipherInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, p.subkey.view().data(),
                        p.nonce.data(), encrypt ? 1 : 0) != 1 ||
      (!aad.empty() && EVP_CipherUpdate(ctx.get(), nullptr, &ignored, aad.data(),
                                        static_cast<int>(aad.size())) != 1))
    return nullptr;
  return ctx;
}

}  // namespace

Result<void, CryptoError> xchacha_evp_seal(const Key32& key, XChaChaNonce nonce,
                                           std::span<const std::uint8_t> aad,
                                           std::span<const std::uint8_t> plaintext,
                                           std::span<std::uint8_t> out) {
  if (!fits_int(plaintext.size()) || out.size() != plaintext.size() + kXChaChaTagSize)
    return CryptoError::Kind::kDecrypt;
  CipherCtx ctx = ietf_cipher_started(key, nonce, aad, true);
  int written = 0;
  int last = 0;
  // The order is fixed: the tag exists only after the final step, and it is then written directly
  // behind the ciphertext. The plaintext may lie at the start of out, as it does when a chunk is
  // sealed in place.
  if (!ctx ||
      EVP_EncryptUpdate(ctx.get(), out.data(), &written, plaintext.data(),
                        static_cast<int>(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out.data() + written, &last) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, kXChaChaTagSize,
                          out.data() + plaintext.size()) != 1) {
    secure_zero(out.data(), out.size());
    return CryptoError::Kind::kDecrypt;
  }
  return {};
}

Result<void, CryptoError> xchacha_evp_open(const Key32& key, XChaChaNonce nonce,
                                           std::span<const std::uint8_t> aad,
                                           std::span<const std::uint8_t> sealed,
                                           std::span<std::uint8_t> out) {
  // Tested before the subtraction, which would wrap on a shorter input. A sealed input of 116
  // bytes splits into 100 of ciphertext and 16 of tag.
  if (sealed.size() < kXChaChaTagSize) {
    secure_zero(out.data(), out.size());
    return CryptoError::Kind::kDecrypt;
  }
  const std::size_t length = sealed.size() - kXChaChaTagSize;
  return xchacha_evp_open_detached(key, nonce, aad, sealed.first(length),
                                   sealed.subspan(length).first<kXChaChaTagSize>(), out);
}

Result<void, CryptoError> xchacha_evp_open_detached(
    const Key32& key, XChaChaNonce nonce, std::span<const std::uint8_t> aad,
    std::span<const std::uint8_t> ciphertext, std::span<const std::uint8_t, kXChaChaTagSize> tag,
    std::span<std::uint8_t> out) {
  if (!fits_int(ciphertext.size()) || out.size() != ciphertext.size()) {
    secure_zero(out.data(), out.size());
    return CryptoError::Kind::kDecrypt;
  }
  // OpenSSL's control takes the expected tag through a non-const pointer; it only reads it.
  std::array<std::uint8_t, kXChaChaTagSize> expected{};
  std::copy(tag.begin(), tag.end(), expected.begin());
  CipherCtx ctx = ietf_cipher_started(key, nonce, aad, false);
  int written = 0;
  int last = 0;
  // The update writes plaintext into out before the tag has been compared; only the final step
  // does that. Until it succeeds the bytes are unverified, which is why a failure wipes them. When
  // out is also the ciphertext, the ciphertext is lost as well.
  if (!ctx ||
      EVP_DecryptUpdate(ctx.get(), out.data(), &written, ciphertext.data(),
                        static_cast<int>(ciphertext.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, kXChaChaTagSize, expected.data()) !=
          1 ||
      EVP_DecryptFinal_ex(ctx.get(), out.data() + written, &last) != 1) {
    secure_zero(out.data(), out.size());
    return CryptoError::Kind::kDecrypt;
  }
  return {};
}

}  // namespace qm::core
