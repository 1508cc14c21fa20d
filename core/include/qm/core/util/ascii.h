// core/util/ascii.h — case rules of the ASCII letters alone, whatever the process locale: for
// schemes, protocol words, ids and host names, where locale or Unicode case mapping would be
// wrong.
#pragma once

#include <string>
#include <string_view>

namespace qm {

// 'A'..'Z' become 'a'..'z'; every other byte stays.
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

}  // namespace qm
