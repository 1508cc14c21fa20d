// core/crypto/fixed_secret.h — a secret of a fixed number of bytes, zeroed when released.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "qm/core/util/secure_memory.h"

namespace qm::core {

// Move-only; the moved-from value and the released value are zeroed. The tag keeps secrets of
// the same size but different meaning apart (a Secret Key is not a recovery code).
template <std::size_t N, class Tag>
class FixedSecret {
 public:
  static constexpr std::size_t kSize = N;

  FixedSecret() = default;
  explicit FixedSecret(std::span<const std::uint8_t, N> bytes) {
    std::copy(bytes.begin(), bytes.end(), bytes_.begin());
  }
  FixedSecret(const FixedSecret&) = delete;
  FixedSecret& operator=(const FixedSecret&) = delete;
  FixedSecret(FixedSecret&& other) noexcept : bytes_(other.bytes_) { other.wipe(); }
  FixedSecret& operator=(FixedSecret&& other) noexcept {
    if (this != &other) {
      bytes_ = other.bytes_;
      other.wipe();
    }
    return *this;
  }
  ~FixedSecret() { wipe(); }

  FixedSecret clone() const { return FixedSecret(view()); }
  std::span<const std::uint8_t, N> view() const { return bytes_; }
  std::span<std::uint8_t, N> span() { return bytes_; }
  // Overwrites the bytes with zeros now.
  void wipe() { secure_zero(std::span<std::uint8_t, N>(bytes_)); }

 private:
  std::array<std::uint8_t, N> bytes_{};
};

}  // namespace qm::core
