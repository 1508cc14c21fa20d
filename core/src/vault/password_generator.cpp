#include "qm/core/vault/password_generator.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "qm/core/crypto/random.h"

namespace qm::core {
namespace {

constexpr std::array<std::string_view, 4> kClasses = {
    "abcdefghijkmnopqrstuvwxyz",
    "ABCDEFGHJKLMNPQRSTUVWXYZ",
    "23456789",
    "!@#$%^&*-_=+?",
};
constexpr std::size_t kPoolSize = 64;

// Random bytes taken one at a time from the end of a 64-byte pool, refilled when empty. The pool
// lives for the whole generation and is wiped with it.
class BytePool {
 public:
  ~BytePool() { secure_zero(std::span<std::uint8_t>(bytes_)); }

  Result<std::uint8_t, CryptoError> next() {
    if (left_ == 0) {
      QM_TRY(random_fill(bytes_));
      left_ = bytes_.size();
    }
    return bytes_[--left_];
  }

 private:
  std::array<std::uint8_t, kPoolSize> bytes_{};
  std::size_t left_ = 0;
};

bool holds_every_class(std::string_view candidate, std::size_t class_count) {
  for (std::size_t c = 0; c < class_count; ++c)
    if (candidate.find_first_of(kClasses[c]) == std::string_view::npos)
      return false;
  return true;
}

}  // namespace

Result<SecretString, CryptoError> password_generate(std::size_t length, bool symbols) {
  const std::size_t class_count = symbols ? 4 : 3;
  SecretString alphabet;
  for (std::size_t c = 0; c < class_count; ++c)
    alphabet.append(kClasses[c]);
  const std::size_t n = alphabet.size();
  // Bytes at or above the largest multiple of n would favour the first characters.
  const unsigned limit = 256 - (256 % n);
  const std::size_t wanted = std::clamp(length, kGeneratedMinLength, kGeneratedMaxLength);

  BytePool pool;
  for (;;) {
    SecretString candidate;
    candidate.reserve(wanted);
    while (candidate.size() < wanted) {
      QM_TRY_ASSIGN(const std::uint8_t byte, pool.next());
      if (byte < limit)
        candidate.push_back(alphabet.view()[byte % n]);
    }
    if (holds_every_class(candidate.view(), class_count))
      return candidate;
  }
}

}  // namespace qm::core
