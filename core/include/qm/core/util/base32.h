// core/util/base32.h — Crockford base32: the alphabet 0123456789ABCDEFGHJKMNPQRSTVWXYZ, bits
// taken most significant first, no padding.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// One character per 5 bits; the last character carries the remaining bits in its top bits, the
// low bits zero.
std::string crockford_encode(std::span<const std::uint8_t> bytes);

// Reads upper-case characters of the alphabet, with O read as 0 and I and L as 1. Any other
// character (lower case, U, separators) fails. Yields floor(5 * length / 8) bytes; the bits
// left over in the last character are ignored here (callers that need a canonical text
// compare it with crockford_encode of the result).
std::optional<std::vector<std::uint8_t>> crockford_decode(std::string_view text);

}  // namespace qm
