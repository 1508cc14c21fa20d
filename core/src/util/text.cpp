/*
 * Trims Unicode white space from either end of a text and decodes percent escapes. The trimmers
 * find byte offsets with ICU's UTF-8 macros and return views into the caller's text, which must
 * outlive them; percent_decode() builds a new string.
 */
#include "qm/core/util/text.h"

#include <unicode/utf8.h>

#include <cstdint>

#include "qm/core/util/hex.h"
#include "qm/core/util/unicode.h"

namespace qm {

namespace {

// The byte offset where the leading White_Space of the text ends.
std::size_t white_space_start_end(std::string_view text) {
  // ICU's macros index by int32_t, so the text's length must fit one.
  const auto length = static_cast<int32_t>(text.size());
  int32_t begin = 0;
  while (begin < length) {
    int32_t next = begin;
    UChar32 c = 0;
    U8_NEXT(text.data(), next, length, c);
    // Ill-formed bytes give a negative c and end the run, as any character that is not white space
    // does.
    if (c < 0 || !is_white_space(static_cast<char32_t>(c)))
      break;
    begin = next;
  }
  return static_cast<std::size_t>(begin);
}

// The byte offset where the trailing White_Space of the text begins, searching no further back
// than `floor`.
std::size_t white_space_end_start(std::string_view text, std::size_t floor) {
  const auto start = static_cast<int32_t>(floor);
  auto end = static_cast<int32_t>(text.size());
  while (end > start) {
    int32_t prev = end;
    UChar32 c = 0;
    U8_PREV(text.data(), start, prev, c);
    if (c < 0 || !is_white_space(static_cast<char32_t>(c)))
      break;
    end = prev;
  }
  return static_cast<std::size_t>(end);
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  const std::size_t begin = white_space_start_end(text);
  // In a text of white space alone, begin equals its length; as the floor it stops the backward
  // search at once, and the result is empty.
  return text.substr(begin, white_space_end_start(text, begin) - begin);
}

std::string_view trim_white_space_start(std::string_view text) {
  return text.substr(white_space_start_end(text));
}

std::string_view trim_white_space_end(std::string_view text) {
  return text.substr(0, white_space_end_start(text, 0));
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must be there: in "%4" i + 2 equals the size, so the sign is kept as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_digit_value(text[i + 1]);
      const int lo = hex_digit_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        // Decoded characters are not scanned again: "%2541" becomes "%41", not "A".
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace qm
