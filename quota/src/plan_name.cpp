#include "qm/quota/plan_name.h"

#include <algorithm>
#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "qm/core/util/unicode.h"
#include "qm/core/util/utf8.h"

namespace qm::quota {
namespace {

bool has_lower_case(std::string_view text) {
  for (Utf8Cursor cursor(text); !cursor.at_end();) {
    const Utf8Step step = cursor.peek();
    cursor.skip(step);
    if (step.status == Utf8Status::kScalar &&
        u_hasBinaryProperty(static_cast<UChar32>(step.code), UCHAR_LOWERCASE))
      return true;
  }
  return false;
}

// The full upper-case mapping of one code point, as UTF-8.
std::string upper_of(UChar32 c) {
  UChar in[2] = {};
  std::int32_t in_length = 0;
  UBool error = false;
  U16_APPEND(in, in_length, 2, c, error);
  UChar out[8];
  UErrorCode status = U_ZERO_ERROR;
  // The root locale: no Turkish or Lithuanian tailoring of the mapping.
  const std::int32_t out_length = u_strToUpper(out, 8, in, in_length, "root", &status);
  std::string result;
  if (U_FAILURE(status) || error)
    return result;
  char buffer[32];
  std::int32_t written = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(buffer, sizeof buffer, &written, out, out_length, &status);
  if (U_SUCCESS(status))
    result.assign(buffer, static_cast<std::size_t>(written));
  return result;
}

}  // namespace

std::string capitalize_first(std::string_view text) {
  if (text.empty())
    return std::string(text);
  Utf8Cursor cursor(text);
  const std::optional<char32_t> first = cursor.next();
  if (!first)
    return std::string(text);
  std::string upper = upper_of(static_cast<UChar32>(*first));
  if (upper.empty())
    return std::string(text);
  upper.append(text.substr(cursor.offset()));
  return upper;
}

std::string plan_display_name(std::string_view text) {
  constexpr std::string_view kLevelPrefix = "LEVEL_";
  if (text.size() >= kLevelPrefix.size() && text.substr(0, kLevelPrefix.size()) == kLevelPrefix) {
    text.remove_prefix(kLevelPrefix.size());
  }
  const std::string cased = has_lower_case(text) ? std::string(text) : to_lower_full(text);
  std::string out;
  std::size_t start = 0;
  while (start <= cased.size()) {
    const std::size_t end = std::min(cased.find('_', start), cased.size());
    if (end > start) {
      if (!out.empty())
        out.push_back(' ');
      out += capitalize_first(std::string_view(cased).substr(start, end - start));
    }
    start = end + 1;
  }
  return out;
}

}  // namespace qm::quota
