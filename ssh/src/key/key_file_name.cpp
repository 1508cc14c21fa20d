/*
 * Builds file names for keys from free text. An algorithm text is cut to its first word and
 * lowered, and a key name is reduced to ASCII letters, digits, dots, underscores and hyphens, so
 * white space and slashes cannot reach the file name.
 */
#include "qm/ssh/key_file_name.h"

#include "qm/core/util/text.h"
#include "qm/core/util/unicode.h"
#include "qm/core/util/utf8.h"

namespace qm::ssh {
namespace {

// The hyphen is not listed because the caller's fallback writes "-" for it anyway.
bool slug_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_';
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
    i += utf8_step(name, i).length;
    out.push_back('-');
  }
  // "my key!" gives "my-key", and a name made only of replaced characters gives an empty slug,
  // which callers must handle.
  return std::string(trim_of(out, "-"));
}

std::string ssh_key_file_name(std::string_view algorithm, std::string_view name) {
  // The first word: from the first scalar that is not white space to the next that is.
  std::size_t start = std::string_view::npos, end = algorithm.size();
  Utf8Cursor cursor(algorithm);
  while (!cursor.at_end()) {
    const std::size_t at = cursor.offset();
    const bool space = is_white_space(cursor.next_lossy());
    if (start == std::string_view::npos && !space) {
      start = at;
    } else if (start != std::string_view::npos && space) {
      end = at;
      break;
    }
  }
  // "ED25519 256" with the name "my laptop" gives "id_ed25519_my-laptop"; a blank algorithm gives
  // the word "key".
  const std::string word = start == std::string_view::npos
                               ? std::string("key")
                               : to_lower_full(algorithm.substr(start, end - start));
  const std::string slug = ssh_key_name_slug(name);
  return "id_" + word + (slug.empty() ? std::string() : "_" + slug);
}

}  // namespace qm::ssh
