// core/util/uuid.h — UUID texts: random (version 4), name-based with SHA-1 (version 5) and
// time-ordered (version 7). Texts are lower case with hyphens, 36 characters.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qm/core/crypto/crypto_error.h"
#include "qm/core/result.h"

namespace qm {

using UuidBytes = std::array<std::uint8_t, 16>;

std::string uuid_to_text(const UuidBytes& bytes);

// Reads the 36-character hyphenated form, either case.
std::optional<UuidBytes> uuid_parse(std::string_view text);

// 122 random bits; fails with RandomUnavailable.
Result<std::string, core::CryptoError> uuid_v4();

// SHA-1 of the namespace bytes followed by the name, with version 5 and the RFC 4122 variant.
std::string uuid_v5(const UuidBytes& name_space, std::string_view name);

// 48 bits of the given Unix time in milliseconds, then 74 random bits; fails with
// RandomUnavailable.
Result<std::string, core::CryptoError> uuid_v7(std::int64_t unix_ms);

}  // namespace qm
