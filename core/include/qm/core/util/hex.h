// core/util/hex.h — lower-case hexadecimal text of byte strings.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Two lower-case digits per byte, in order.
std::string hex_encode(std::span<const std::uint8_t> bytes);

// Reads an even number of hexadecimal digits of either case; nothing else is accepted.
std::optional<std::vector<std::uint8_t>> hex_decode(std::string_view text);

// The value of one hex digit of either case, or -1 for any other character.
int hex_digit_value(char c);

}  // namespace qm
