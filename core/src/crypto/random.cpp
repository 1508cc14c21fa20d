#include "qm/core/crypto/random.h"

#include <sys/mman.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "qm/core/util/secure_memory.h"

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

namespace {

constexpr std::size_t kLargestNonce = 64;

// One page of random bytes and the count not yet handed out, both wiped by the kernel in a
// forked child, where the count then reads 0 and the child draws its own.
struct ReservePage {
  std::size_t left;
  std::uint8_t bytes[4096 - sizeof(std::size_t)];
};

class NonceReserve {
 public:
  NonceReserve() {
    void* mapped = ::mmap(nullptr, sizeof(ReservePage), PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
      return;
    if (::madvise(mapped, sizeof(ReservePage), MADV_WIPEONFORK) != 0) {
      ::munmap(mapped, sizeof(ReservePage));
      return;
    }
    page_ = static_cast<ReservePage*>(mapped);  // a new mapping reads as zeros: left == 0
  }
  NonceReserve(const NonceReserve&) = delete;
  NonceReserve& operator=(const NonceReserve&) = delete;
  ~NonceReserve() {
    if (page_ == nullptr)
      return;
    secure_zero(std::span(page_->bytes));
    ::munmap(page_, sizeof(ReservePage));
  }

  Result<void, CryptoError> draw(std::span<std::uint8_t> out) {
    if (page_ == nullptr || out.size() > kLargestNonce)
      return random_fill(out);
    if (page_->left < out.size()) {
      page_->left = 0;
      QM_TRY(random_fill(std::span(page_->bytes)));
      page_->left = sizeof(page_->bytes);
    }
    std::uint8_t* taken = page_->bytes + (sizeof(page_->bytes) - page_->left);
    std::memcpy(out.data(), taken, out.size());
    secure_zero(std::span(taken, out.size()));
    page_->left -= out.size();
    return {};
  }

 private:
  ReservePage* page_ = nullptr;
};

}  // namespace

Result<void, CryptoError> random_nonce_fill(std::span<std::uint8_t> out) {
  thread_local NonceReserve reserve;
  return reserve.draw(out);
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
