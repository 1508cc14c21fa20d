/*
 * Computes SHA-256 in one call through libsodium, or piece by piece through OpenSSL, with
 * lowercase hex from either. The incremental Sha256 keeps its context in a State, which update()
 * feeds and finish_hex() reads out.
 */
#include "qm/core/util/sha256.h"

#include <openssl/evp.h>
#include <sodium.h>

#include "qm/core/util/hex.h"

namespace qm {

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, 32> digest{};
  crypto_hash_sha256(digest.data(), bytes.data(), bytes.size());
  return digest;
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  return hex_encode(sha256(bytes));
}

std::string sha256_hex(std::string_view text) {
  return sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Owns the OpenSSL context and starts the digest at once, so update() needs no separate start
// call.
struct Sha256::State {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  State() { EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr); }
  ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
// A moved-from object has no State left; it must be assigned a new one before update() or
// finish_hex() is called on it.
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
  EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size());
}

std::string Sha256::finish_hex() {
  std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  EVP_DigestFinal_ex(state_->ctx, digest.data(), &size);
  // Starts a fresh digest, so the same object can hash another message.
  EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr);
  return hex_encode(std::span(digest.data(), size));
}

}  // namespace qm
