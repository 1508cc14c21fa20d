// core/util/base64.h — strict base64 in the standard alphabet with padding, and its URL-safe
// unpadded form.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

enum class Base64Alphabet {
  kStandard,      // RFC 4648 section 4, "=" padding required
  kUrlNoPadding,  // RFC 4648 section 5, no padding
};

std::string base64_encode(std::span<const std::uint8_t> bytes,
                          Base64Alphabet alphabet = Base64Alphabet::kStandard);

// Decodes the whole text; white space, missing or extra padding, characters of the other
// alphabet or outside both, trailing text and any text that encoding the result would not give
// back all fail.
std::optional<std::vector<std::uint8_t>> base64_decode(
    std::string_view text, Base64Alphabet alphabet = Base64Alphabet::kStandard);

}  // namespace qm
