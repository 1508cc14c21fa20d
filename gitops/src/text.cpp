// gitops/text.cpp — the helpers of text.h over UTF-8.
#include "text.h"

#include <optional>

#include "qm/core/util/text.h"

namespace qm::gitops::text {

namespace {

// Decodes one scalar at s[i] and returns its length; ill-formed bytes read as U+FFFD, so that
// no byte that fails to continue a sequence is taken into one.
std::size_t decode(std::string_view s, std::size_t i, char32_t& c) {
  const Utf8Step step = utf8_step(s, i);
  c = step.code;
  return step.length;
}

}  // namespace

// The views point into s, so its bytes must outlive the result. "a\r\n\nb" gives "a", "" and "b";
// empty input gives no lines, and a closing LF adds no empty line after it.
std::vector<std::string_view> lines(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t lf = s.find('\n', start);
    std::size_t end = lf == std::string_view::npos ? s.size() : lf;
    std::string_view line = s.substr(start, end - start);
    // A CR is cut only when an LF follows it, so a last piece "a\r" without LF keeps its CR.
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    out.push_back(line);
    if (lf == std::string_view::npos)
      break;
    start = lf + 1;
  }
  return out;
}

std::vector<std::string_view> fields(std::string_view s) {
  std::vector<std::string_view> out;
  // npos in start means that no field is open; otherwise it is the offset of the open field's
  // first byte.
  std::size_t i = 0, start = std::string_view::npos;
  while (i < s.size()) {
    char32_t c;
    std::size_t n = decode(s, i, c);
    if (qm::is_white_space(c)) {
      if (start != std::string_view::npos)
        out.push_back(s.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += n;
  }
  // A field that runs to the end of s meets no white space to close it, so it is added here.
  if (start != std::string_view::npos)
    out.push_back(s.substr(start));
  return out;
}

bool contains_control(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    char32_t c;
    i += decode(s, i, c);
    // The test is on scalars, not bytes: C2 85 decodes to U+0085 and counts, while a lone byte 85
    // reads as U+FFFD and does not.
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F))
      return true;
  }
  return false;
}

bool contains_white_space(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    char32_t c;
    i += decode(s, i, c);
    if (qm::is_white_space(c))
      return true;
  }
  return false;
}

std::size_t scalar_length(std::string_view s, std::size_t i) {
  char32_t c;
  return decode(s, i, c);
}

std::string_view scalar_prefix(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  // Stops at whole sequences, so the cut never splits a character; an n beyond the scalar count
  // returns all of s.
  for (std::size_t k = 0; k < n && i < s.size(); ++k) {
    char32_t c;
    i += decode(s, i, c);
  }
  return s.substr(0, i);
}

bool parse_unsigned(std::string_view s, unsigned long long max, unsigned long long& out) {
  if (!s.empty() && s.front() == '+')
    s.remove_prefix(1);
  const std::optional<unsigned long long> v = read_decimal<unsigned long long>(s);
  // max itself is accepted, and out keeps its old value on failure.
  if (!v || *v > max)
    return false;
  out = *v;
  return true;
}

}  // namespace qm::gitops::text
