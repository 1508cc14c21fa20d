/*
 * Turns bytes into Crockford base32 text and back in one pass, through a bit buffer that takes
 * input at the low end and gives output from the high end. Decoding gives nullopt at the first
 * character without a value.
 */
#include "qm/core/util/base32.h"

namespace qm {
namespace {

constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

int value_of(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c == 'O')
    return 0;
  if (c == 'I' || c == 'L')
    return 1;
  for (int v = 10; v < 32; ++v)
    if (kAlphabet[v] == c)
      return v;
  return -1;
}

}  // namespace

std::string crockford_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() * 8 + 4) / 5);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (std::uint8_t b : bytes) {
    // At most 4 unread bits wait here, so 12 are in use at once and only spent bits leave at the
    // top.
    buffer = (buffer << 8) | b;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      out.push_back(kAlphabet[(buffer >> bits) & 0x1f]);
    }
  }
  // The byte FF gives 11111, then its last 3 bits are padded to 11100, so the text is ZW.
  if (bits > 0)
    out.push_back(kAlphabet[(buffer << (5 - bits)) & 0x1f]);
  return out;
}

std::optional<std::vector<std::uint8_t>> crockford_decode(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() * 5 / 8);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    const int v = value_of(c);
    if (v < 0)
      return std::nullopt;
    buffer = (buffer << 5) | static_cast<std::uint32_t>(v);
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(buffer >> bits));
    }
  }
  return out;
}

}  // namespace qm
