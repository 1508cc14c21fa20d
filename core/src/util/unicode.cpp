/*
 * Normalises text to NFKD, lowercases it and tests for white space, all with ICU. Since ICU works
 * on UTF-16 here, text goes through to_utf16(), is transformed, and comes back by append_utf8().
 * The working buffers use a zeroing allocator, because the text may be secret. Normalising gives
 * nullopt on failure, while lowercasing falls back to the unchanged input.
 */
#include "qm/core/util/unicode.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <vector>

namespace qm {
namespace {

using U16 = std::vector<UChar, ZeroingAllocator<UChar>>;

std::optional<U16> to_utf16(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t needed = 0;
  u_strFromUTF8(nullptr, 0, &needed, text.data(), static_cast<int32_t>(text.size()), &status);
  // The call without a buffer only measures, and its overflow report is expected. Other failures,
  // such as ill-formed UTF-8, refuse the text.
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
    return std::nullopt;
  // The extra unit leaves room for a terminator and keeps the buffer non-empty for an empty text;
  // the later resize drops it.
  U16 out(static_cast<std::size_t>(needed) + 1);
  status = U_ZERO_ERROR;
  u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &needed, text.data(),
                static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status))
    return std::nullopt;
  out.resize(static_cast<std::size_t>(needed));
  return out;
}

// Measures, converts, then appends, so out is untouched on failure. It serves both std::string and
// SecretString.
template <class Out>
bool append_utf8(const U16& text, Out& out) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t needed = 0;
  u_strToUTF8(nullptr, 0, &needed, text.data(), static_cast<int32_t>(text.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
    return false;
  std::vector<char, ZeroingAllocator<char>> buffer(static_cast<std::size_t>(needed) + 1);
  status = U_ZERO_ERROR;
  u_strToUTF8(buffer.data(), static_cast<int32_t>(buffer.size()), &needed, text.data(),
              static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status))
    return false;
  out.append(std::string_view(buffer.data(), static_cast<std::size_t>(needed)));
  return true;
}

std::optional<U16> nfkd16(std::string_view text) {
  auto source = to_utf16(text);
  if (!source)
    return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  // The instance belongs to ICU and must not be deleted.
  const UNormalizer2* normalizer = unorm2_getNFKDInstance(&status);
  if (U_FAILURE(status))
    return std::nullopt;
  // Decomposition grows a text by a bounded factor; retry once with the size ICU asks for.
  U16 out(source->size() * 4 + 16);
  for (int attempt = 0; attempt < 2; ++attempt) {
    status = U_ZERO_ERROR;
    const int32_t n =
        unorm2_normalize(normalizer, source->data(), static_cast<int32_t>(source->size()),
                         out.data(), static_cast<int32_t>(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow n is the full length needed. Exactly n units will do: without room for a
      // terminator ICU only warns, and U_FAILURE is false for a warning.
      out.assign(static_cast<std::size_t>(n), 0);
      continue;
    }
    if (U_FAILURE(status))
      return std::nullopt;
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> nfkd(std::string_view text) {
  auto decomposed = nfkd16(text);
  if (!decomposed)
    return std::nullopt;
  std::string out;
  if (!append_utf8(*decomposed, out))
    return std::nullopt;
  return out;
}

// Takes the same path as nfkd(), but the result goes straight into a SecretString, so no plain
// std::string holds it.
std::optional<SecretString> nfkd_secret(std::string_view text) {
  auto decomposed = nfkd16(text);
  if (!decomposed)
    return std::nullopt;
  SecretString out;
  if (!append_utf8(*decomposed, out))
    return std::nullopt;
  return out;
}

std::string to_lower_full(std::string_view text) {
  auto source = to_utf16(text);
  if (!source)
    return std::string(text);
  // Only a first guess at the room; a longer result is met by the second call.
  U16 lowered(source->size() * 3 + 1);
  UErrorCode status = U_ZERO_ERROR;
  // The empty locale is the root locale: no Turkish or Lithuanian tailoring.
  int32_t n = u_strToLower(lowered.data(), static_cast<int32_t>(lowered.size()), source->data(),
                           static_cast<int32_t>(source->size()), "", &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    lowered.assign(static_cast<std::size_t>(n) + 1, 0);
    // ICU functions return at once when status already holds a failure, so it must be cleared
    // before the retry.
    status = U_ZERO_ERROR;
    n = u_strToLower(lowered.data(), static_cast<int32_t>(lowered.size()), source->data(),
                     static_cast<int32_t>(source->size()), "", &status);
  }
  if (U_FAILURE(status))
    return std::string(text);
  lowered.resize(static_cast<std::size_t>(n));
  std::string out;
  if (!append_utf8(lowered, out))
    return std::string(text);
  return out;
}

bool is_white_space(char32_t code_point) {
  // Follows the Unicode White_Space property: U+00A0 counts, U+200B does not.
  return u_hasBinaryProperty(static_cast<UChar32>(code_point), UCHAR_WHITE_SPACE) != 0;
}

}  // namespace qm
