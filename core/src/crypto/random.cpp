#include "qm/core/crypto/random.h"

#include <sys/random.h>

#include <cerrno>

namespace qm::core {

Result<void, CryptoError> random_fill(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    // Flags 0: blocks until the kernel pool is seeded, then never blocks again.
    const ssize_t n = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      secure_zero(out);
      return CryptoError::Kind::kRandomUnavailable;
    }
    filled += static_cast<std::size_t>(n);
  }
  return {};
}

Result<SecretBytes, CryptoError> random_secret(std::size_t size) {
  SecretBytes bytes(size);
  QM_TRY(random_fill(bytes.span()));
  return bytes;
}

Result<std::uint32_t, CryptoError> random_below(std::uint32_t bound) {
  // Reject draws from the top partial block so every residue is equally likely.
  const std::uint32_t limit = UINT32_MAX - (UINT32_MAX % bound);
  for (;;) {
    std::uint32_t draw = 0;
    QM_TRY(random_fill(std::span(reinterpret_cast<std::uint8_t*>(&draw), sizeof draw)));
    if (draw < limit)
      return draw % bound;
  }
}

}  // namespace qm::core
