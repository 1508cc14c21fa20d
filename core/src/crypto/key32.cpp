/*
 * Keeps a 32-byte key whose bytes are wiped when it is destroyed or moved from, so a moved-from
 * key reads as zeros.
 */
#include "qm/core/crypto/key32.h"

#include <sodium.h>

#include <algorithm>

#include "qm/core/crypto/random.h"
#include "qm/core/util/secure_memory.h"

namespace qm::core {

Key32::Key32(std::span<const std::uint8_t, kKeySize> bytes) {
  std::copy(bytes.begin(), bytes.end(), bytes_.begin());
}

Key32::Key32(Key32&& other) noexcept : bytes_(other.bytes_) {
  secure_zero(std::span(other.bytes_));
}

Key32& Key32::operator=(Key32&& other) noexcept {
  // Without this test a self-move would wipe the key.
  if (this != &other) {
    bytes_ = other.bytes_;
    secure_zero(std::span(other.bytes_));
  }
  return *this;
}

Key32::~Key32() {
  secure_zero(std::span(bytes_));
}

bool Key32::equals(const Key32& other) const {
  // Takes equally long wherever the keys differ, unlike memcmp.
  return sodium_memcmp(bytes_.data(), other.bytes_.data(), kKeySize) == 0;
}

Result<Key32, CryptoError> random_key32() {
  Key32 key;
  QM_TRY(random_fill(key.span()));
  return key;
}

}  // namespace qm::core
