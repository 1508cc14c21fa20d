// core/util/text.h — the small text operations every library shares: trimming (by the Unicode
// White_Space property or by a set of bytes), ASCII case whatever the process locale,
// percent-decoding and reading a decimal number.
#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The bytes C's isspace() counts as space in the "C" locale: for formats whose white space is
// ASCII alone (OpenSSH's config, key files, desktop entries, command output).
inline constexpr std::string_view kAsciiSpace = " \t\r\n\v\f";

// The text without leading and trailing White_Space characters (UTF-8 input; trimming stops at
// an ill-formed byte).
std::string_view trim_white_space(std::string_view text);

// The text without its leading White_Space characters; its end is kept as it was.
std::string_view trim_white_space_start(std::string_view text);

// The text without its trailing White_Space characters; its start is kept as it was.
std::string_view trim_white_space_end(std::string_view text);

// The text without the leading bytes that appear in `chars`.
constexpr std::string_view trim_start_of(std::string_view text, std::string_view chars) noexcept {
  while (!text.empty() && chars.find(text.front()) != std::string_view::npos)
    text.remove_prefix(1);
  return text;
}

// The text without the trailing bytes that appear in `chars`.
constexpr std::string_view trim_end_of(std::string_view text, std::string_view chars) noexcept {
  while (!text.empty() && chars.find(text.back()) != std::string_view::npos)
    text.remove_suffix(1);
  return text;
}

// The text without the leading and trailing bytes that appear in `chars`.
constexpr std::string_view trim_of(std::string_view text, std::string_view chars) noexcept {
  return trim_end_of(trim_start_of(text, chars), chars);
}

// Whether the byte is one of '0'..'9' (and no other digit of any locale).
constexpr bool is_ascii_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}

// 'A'..'Z' become 'a'..'z'; every other byte stays. For schemes, protocol words, ids and host
// names, where locale or Unicode case mapping would be wrong.
constexpr char ascii_lower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text with its ASCII letters lower-cased, every other byte unchanged.
inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = ascii_lower(c);
  return out;
}

// Whether both texts are equal once their ASCII letters are lower-cased.
constexpr bool ascii_iequals(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i]))
      return false;
  return true;
}

// Each "%" followed by two hex digits of either case becomes the byte they spell; every other
// byte, a "%" without two digits after it included, stays as it is. The result may be any bytes.
std::string percent_decode(std::string_view text);

// As percent_decode, but nothing when a "%" is not followed by two hex digits: for texts (file
// URIs) where a broken escape means the whole text is not to be trusted.
std::optional<std::string> percent_decode_strict(std::string_view text);

// The whole text read as a decimal number of type T, or nothing when it is not one or does not
// fit T. The text is ASCII digits alone, leading zeros allowed, with a '-' before them only when T
// is signed: no '+', no white space, nothing after the digits. Callers whose format takes more
// (a '+') or less (no leading zero) check that themselves.
template <std::integral T>
std::optional<T> read_decimal(std::string_view text) noexcept {
  T value{};
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc{} || stop != end)
    return std::nullopt;
  return value;
}

}  // namespace qm
