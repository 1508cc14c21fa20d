// core/crypto/key32.h — a 32-byte symmetric key, zeroed when released.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "qm/core/crypto/crypto_error.h"
#include "qm/core/result.h"

namespace qm::core {

inline constexpr std::size_t kKeySize = 32;

// Every key that seals or is sealed is 32 bytes: the Vault Key, the wrapping and recovery keys,
// file keys, the agent cache key. Move-only; the moved-from key is zeroed.
class Key32 {
 public:
  Key32() = default;
  explicit Key32(std::span<const std::uint8_t, kKeySize> bytes);
  Key32(const Key32&) = delete;
  Key32& operator=(const Key32&) = delete;
  Key32(Key32&& other) noexcept;
  Key32& operator=(Key32&& other) noexcept;
  ~Key32();

  Key32 clone() const { return Key32(view()); }
  std::span<const std::uint8_t, kKeySize> view() const { return bytes_; }
  std::span<std::uint8_t, kKeySize> span() { return bytes_; }

  // Constant-time comparison.
  bool equals(const Key32& other) const;

 private:
  std::array<std::uint8_t, kKeySize> bytes_{};
};

// 32 fresh bytes from the OS random source, or RandomUnavailable.
Result<Key32, CryptoError> random_key32();

}  // namespace qm::core
