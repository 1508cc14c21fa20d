// gitops/text.h — small text helpers shared by the git library's parsers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "qm/core/util/unicode.h"
#include "qm/core/util/utf8.h"

namespace qm::gitops::text {

// Lines cut at LF; a CR before the LF is dropped; a final piece without LF is a line too.
std::vector<std::string_view> lines(std::string_view s);
// Fields separated by runs of Unicode white space.
std::vector<std::string_view> fields(std::string_view s);
bool contains_control(std::string_view s);  // U+0000..U+001F, U+007F..U+009F
bool contains_white_space(std::string_view s);
// Byte length of the UTF-8 sequence at s[i]; for ill-formed bytes, the run that one U+FFFD
// stands for.
std::size_t scalar_length(std::string_view s, std::size_t i);
// Full Unicode lower-casing.
inline std::string unicode_lower(std::string_view s) {
  return to_lower_full(s);
}
// Number of Unicode scalar values (valid UTF-8 input).
inline std::size_t scalar_count(std::string_view s) {
  return count_scalars(s);
}
// The first n scalar values.
std::string_view scalar_prefix(std::string_view s, std::size_t n);
// What follows the last "@" of an address part (the user name before it dropped); all of s
// when it has none.
inline std::string_view after_last_at(std::string_view s) {
  const std::size_t at = s.rfind('@');
  return at == std::string_view::npos ? s : s.substr(at + 1);
}
// Unsigned 16- or 32-bit decimal with one optional leading "+"; nothing on any other text.
bool parse_unsigned(std::string_view s, unsigned long long max, unsigned long long& out);

}  // namespace qm::gitops::text
