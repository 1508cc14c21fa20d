/*
 * Checks the form and ranges of an RFC 3339 date-time without converting it. The text is consumed
 * left to right: date, separator, time, then an offset that must end exactly at the end of the
 * text.
 */
#include "qm/core/update/rfc3339.h"

#include <cstddef>
#include <optional>

#include "qm/core/util/civil_date.h"

namespace qm::core {
namespace {

bool full_date(std::string_view s) {
  const auto y = fixed_digits(s, 0, 4);
  const auto m = fixed_digits(s, 5, 2);
  const auto d = fixed_digits(s, 8, 2);
  // The month range is tested before days_in_month is called with it. 2023-02-29 fails on the day,
  // 2024-02-29 passes.
  return y && m && d && s[4] == '-' && s[7] == '-' && *m >= 1 && *m <= 12 && *d >= 1 &&
         static_cast<unsigned>(*d) <= days_in_month(*y, static_cast<unsigned>(*m));
}

// HH:MM:SS with an optional fraction; answers where the offset begins.
std::optional<std::size_t> partial_time(std::string_view s, std::size_t at) {
  const auto h = fixed_digits(s, at, 2);
  const auto m = fixed_digits(s, at + 3, 2);
  const auto sec = fixed_digits(s, at + 6, 2);
  // Second 60 is allowed for leap seconds, in any minute.
  if (!h || !m || !sec || s[at + 2] != ':' || s[at + 5] != ':' || *h > 23 || *m > 59 || *sec > 60)
    return std::nullopt;
  std::size_t end = at + 8;
  if (end < s.size() && s[end] == '.') {
    const std::size_t first = ++end;
    while (end < s.size() && s[end] >= '0' && s[end] <= '9')
      ++end;
    // A dot needs at least one digit after it, so "12:00:00.Z" fails.
    if (end == first)
      return std::nullopt;
  }
  return end;
}

bool offset(std::string_view s, std::size_t at) {
  if (at < s.size() && (s[at] == 'Z' || s[at] == 'z'))
    return at + 1 == s.size();
  if (at >= s.size() || (s[at] != '+' && s[at] != '-'))
    return false;
  const auto h = fixed_digits(s, at + 1, 2);
  const auto m = fixed_digits(s, at + 4, 2);
  return h && m && s.size() == at + 6 && s[at + 3] == ':' && *h <= 23 && *m <= 59;
}

}  // namespace

bool is_rfc3339_date_time(std::string_view text) {
  // The shortest form has 20 characters: date 10, separator 1, time 8 and "Z". This bound also
  // covers the fixed positions indexed below.
  if (text.size() < 20 || !full_date(text))
    return false;
  if (text[10] != 'T' && text[10] != 't' && text[10] != ' ')
    return false;
  const auto end = partial_time(text, 11);
  return end && offset(text, *end);
}

}  // namespace qm::core
