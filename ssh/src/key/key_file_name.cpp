#include "qm/ssh/key_file_name.h"

#include <algorithm>

#include "qm/core/util/unicode.h"

namespace qm::ssh {
namespace {

bool slug_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_';
}

// The byte length of the UTF-8 sequence led by this byte (1 for a stray byte).
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0)
    return 4;
  if (lead >= 0xE0)
    return 3;
  if (lead >= 0xC0)
    return 2;
  return 1;
}

// Decodes the scalar at `i` of well-formed UTF-8 text and moves past it.
char32_t next_scalar(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  const std::size_t n = std::min(sequence_length(lead), text.size() - i);
  char32_t cp = n == 1 ? lead : lead & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  i += n;
  return cp;
}

}  // namespace

std::string ssh_key_name_slug(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (slug_char(c)) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // One "-" per character, whatever its length in bytes.
    i += std::min(sequence_length(c), name.size() - i);
    out.push_back('-');
  }
  const std::size_t first = out.find_first_not_of('-');
  if (first == std::string::npos)
    return {};
  return out.substr(first, out.find_last_not_of('-') - first + 1);
}

std::string ssh_key_file_name(std::string_view algorithm, std::string_view name) {
  // The first word: from the first scalar that is not white space to the next that is.
  std::size_t i = 0, start = std::string_view::npos, end = algorithm.size();
  while (i < algorithm.size()) {
    const std::size_t at = i;
    const bool space = is_white_space(next_scalar(algorithm, i));
    if (start == std::string_view::npos && !space) {
      start = at;
    } else if (start != std::string_view::npos && space) {
      end = at;
      break;
    }
  }
  const std::string word = start == std::string_view::npos
                               ? std::string("key")
                               : to_lower_full(algorithm.substr(start, end - start));
  const std::string slug = ssh_key_name_slug(name);
  return "id_" + word + (slug.empty() ? std::string() : "_" + slug);
}

}  // namespace qm::ssh
