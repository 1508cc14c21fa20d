// media/src/utf8.h — UTF-8 sequence rules for the text test of the sniffer and the lossy
// decoding of EXIF texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace qm::media::utf8 {

// Length of the sequence led by `lead`, or 0 when `lead` cannot start one.
inline std::size_t sequence_length(std::uint8_t lead) {
  if (lead < 0x80)
    return 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    return 2;
  if (lead >= 0xE0 && lead <= 0xEF)
    return 3;
  if (lead >= 0xF0 && lead <= 0xF4)
    return 4;
  return 0;
}

// Whether `b` may stand at position `index` (1-based) after `lead`; the narrowed second-byte
// ranges refuse overlong forms, surrogates and code points above U+10FFFF.
inline bool valid_continuation(std::uint8_t lead, std::size_t index, std::uint8_t b) {
  if (index == 1) {
    if (lead == 0xE0)
      return b >= 0xA0 && b <= 0xBF;
    if (lead == 0xED)
      return b >= 0x80 && b <= 0x9F;
    if (lead == 0xF0)
      return b >= 0x90 && b <= 0xBF;
    if (lead == 0xF4)
      return b >= 0x80 && b <= 0x8F;
  }
  return b >= 0x80 && b <= 0xBF;
}

// Decodes the bytes as UTF-8, replacing each maximal invalid subsequence by U+FFFD.
std::string decode_lossy(std::span<const std::uint8_t> bytes);

}  // namespace qm::media::utf8
