#include "qm/core/crypto/key_text.h"

#include <cstdint>
#include <optional>

#include "qm/core/util/unicode.h"

namespace qm::core {
namespace {

// Decodes the UTF-8 sequence at `at` into its code point and length; nullopt for a byte that
// does not start a well-formed sequence (it is then kept as a single byte).
std::optional<std::pair<char32_t, std::size_t>> decode_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  std::size_t length = 0;
  char32_t cp = 0;
  if (lead < 0x80)
    return std::pair{char32_t{lead}, std::size_t{1}};
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    cp = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (text.size() - at < length)
    return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(text[at + i]);
    if ((next & 0xC0) != 0x80)
      return std::nullopt;
    cp = (cp << 6) | (next & 0x3F);
  }
  return std::pair{cp, length};
}

}  // namespace

SecretString key_text_normalise(std::string_view text) {
  SecretString out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto decoded = decode_at(text, at);
    const std::size_t length = decoded ? decoded->second : 1;
    if (decoded && (decoded->first == U'-' || is_white_space(decoded->first))) {
      at += length;
      continue;
    }
    for (std::size_t i = 0; i < length; ++i) {
      char c = text[at + i];
      if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
      out.push_back(c);
    }
    at += length;
  }
  return out;
}

}  // namespace qm::core
