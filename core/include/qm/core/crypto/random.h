// core/crypto/random.h — the operating system's random source. Its failure is an error, never a
// fallback to a weaker generator.
#pragma once

#include <cstdint>
#include <span>

#include "qm/core/crypto/crypto_error.h"
#include "qm/core/result.h"
#include "qm/core/util/secret.h"

namespace qm::core {

// Fills the buffer from getrandom(2). Fails with RandomUnavailable; the buffer is then zeroed.
Result<void, CryptoError> random_fill(std::span<std::uint8_t> out);

// Fills a nonce (at most 64 bytes) with bytes of getrandom(2), taken from a reserve of this
// thread's that one call fills for many nonces: a seal of a small record would otherwise spend
// as long in the kernel as in the cipher. Nonces are public, so the reserve holds nothing
// secret; each byte is handed out once and wiped as it is taken, and a forked child finds the
// reserve empty (the kernel wipes its page in the child). Where the kernel cannot wipe the page,
// every nonce is drawn directly. Fails as random_fill does.
Result<void, CryptoError> random_nonce_fill(std::span<std::uint8_t> out);

// A new buffer of `size` random bytes, or RandomUnavailable.
Result<SecretBytes, CryptoError> random_secret(std::size_t size);

// A uniformly distributed number below `bound` (which must be at least 1), by rejection
// sampling, or RandomUnavailable.
Result<std::uint32_t, CryptoError> random_below(std::uint32_t bound);

}  // namespace qm::core
