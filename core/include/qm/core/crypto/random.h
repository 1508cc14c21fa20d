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

// A new buffer of `size` random bytes, or RandomUnavailable.
Result<SecretBytes, CryptoError> random_secret(std::size_t size);

// A uniformly distributed number below `bound` (which must be at least 1), by rejection
// sampling, or RandomUnavailable.
Result<std::uint32_t, CryptoError> random_below(std::uint32_t bound);

}  // namespace qm::core
