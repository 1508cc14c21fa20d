#include "qm/core/crypto/key_text.h"

#include "qm/core/util/unicode.h"
#include "qm/core/util/utf8.h"

namespace qm::core {

SecretString key_text_normalise(std::string_view text) {
  SecretString out;
  out.reserve(text.size());
  Utf8Cursor cursor(text);
  while (!cursor.at_end()) {
    const std::size_t at = cursor.offset();
    const Utf8Step step = cursor.peek();
    cursor.skip(step);
    if (step.status == Utf8Status::kScalar && (step.code == U'-' || is_white_space(step.code)))
      continue;
    // Ill-formed bytes are kept as they are, so that the reader refuses them: an overlong form
    // of a space or a hyphen must not pass as one.
    for (std::size_t i = at; i < cursor.offset(); ++i) {
      char c = text[i];
      if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace qm::core
