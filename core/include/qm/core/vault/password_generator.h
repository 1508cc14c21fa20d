// core/vault/password_generator.h — random passwords from the OS random source.
#pragma once

#include <cstddef>

#include "qm/core/crypto/crypto_error.h"
#include "qm/core/result.h"
#include "qm/core/util/secret.h"

namespace qm::core {

inline constexpr std::size_t kGeneratedMinLength = 8;
inline constexpr std::size_t kGeneratedMaxLength = 128;

// A password of the requested length clamped to 8..128, over lower-case letters without l,
// upper-case letters without I and O, the digits 2 to 9 and, when wanted, the symbols
// "!@#$%^&*-_=+?". Every character is equally likely (rejection sampling) and every class occurs
// at least once (candidates without one are wiped and drawn again). Fails with RandomUnavailable;
// nothing of a partial candidate survives.
Result<SecretString, CryptoError> password_generate(std::size_t length, bool symbols);

}  // namespace qm::core
