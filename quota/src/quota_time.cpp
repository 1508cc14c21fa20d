#include "qm/quota/quota_time.h"

#include <cmath>

#include "qm/core/util/civil_date.h"
#include "qm/core/util/text.h"
#include "qm/quota/json_members.h"

namespace qm::quota {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

// Reads exactly n digits at pos; advances pos on success only.
std::optional<int> read_digits(std::string_view s, std::size_t& pos, std::size_t n) {
  const std::optional<int> value = fixed_digits(s, pos, n);
  if (value)
    pos += n;
  return value;
}

bool at(std::string_view s, std::size_t pos, char c) {
  return pos < s.size() && s[pos] == c;
}

// The time of day after the date separator, with fraction and zone; nullopt when malformed.
std::optional<std::int64_t> parse_time_of_day(std::string_view s, std::size_t pos) {
  const auto hour = read_digits(s, pos, 2);
  if (!hour || *hour > 23 || !at(s, pos, ':'))
    return std::nullopt;
  ++pos;
  const auto minute = read_digits(s, pos, 2);
  if (!minute || *minute > 59)
    return std::nullopt;
  int second = 0;
  if (at(s, pos, ':')) {
    ++pos;
    const auto sec = read_digits(s, pos, 2);
    if (!sec || *sec > 60)
      return std::nullopt;
    second = *sec;
  }
  std::int64_t ms = 0;
  if (at(s, pos, '.')) {
    ++pos;
    std::size_t digits = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      if (digits < 3)
        ms = ms * 10 + (s[pos] - '0');
      ++digits;
      ++pos;
    }
    if (digits == 0)
      return std::nullopt;
    for (std::size_t d = digits; d < 3; ++d)
      ms *= 10;
  }
  std::int64_t offset_minutes = 0;
  if (pos < s.size()) {
    const char zone = s[pos];
    if (zone == 'Z' || zone == 'z') {
      if (pos + 1 != s.size())
        return std::nullopt;
    } else if (zone == '+' || zone == '-') {
      ++pos;
      const auto off_hour = read_digits(s, pos, 2);
      if (!off_hour)
        return std::nullopt;
      int off_minute = 0;
      if (pos < s.size()) {
        if (s[pos] == ':')
          ++pos;
        const auto m = read_digits(s, pos, 2);
        if (!m || pos != s.size())
          return std::nullopt;
        off_minute = *m;
      }
      offset_minutes = *off_hour * 60 + off_minute;
      if (zone == '+')
        offset_minutes = -offset_minutes;
    } else {
      return std::nullopt;
    }
  }
  return ((*hour * 60LL + *minute + offset_minutes) * 60 + second) * 1000 + ms;
}

}  // namespace

std::optional<std::int64_t> quota_time_from_number(double value) {
  if (!std::isfinite(value) || value <= 0)
    return std::nullopt;
  if (value <= kSecondsLimit)
    value *= 1000.0;
  return saturate_i64(value);
}

std::optional<std::int64_t> quota_time_parse_text(std::string_view text) {
  const std::string_view s = trim_white_space(text);
  if (const auto number = parse_decimal(s))
    return quota_time_from_number(*number);
  std::size_t pos = 0;
  const auto year = read_digits(s, pos, 4);
  if (!year || !at(s, pos, '-'))
    return std::nullopt;
  ++pos;
  const auto month = read_digits(s, pos, 2);
  if (!month || !at(s, pos, '-'))
    return std::nullopt;
  ++pos;
  const auto day = read_digits(s, pos, 2);
  if (!day || *month < 1 || *month > 12 || *day < 1 || *day > 31)
    return std::nullopt;
  // The day is counted on from the first of the month rather than checked against its length.
  const std::int64_t midnight =
      (days_from_civil(*year, static_cast<unsigned>(*month), 1) + (*day - 1)) * kMsPerDay;
  if (pos == s.size())
    return midnight;
  if (s[pos] != ' ' && s[pos] != 'T' && s[pos] != 't')
    return std::nullopt;
  const auto time_of_day = parse_time_of_day(s, pos + 1);
  if (!time_of_day)
    return std::nullopt;
  return midnight + *time_of_day;
}

std::optional<std::int64_t> quota_time_from_json(const nlohmann::json* value) {
  if (value == nullptr)
    return std::nullopt;
  if (value->is_string())
    return quota_time_parse_text(value->get_ref<const std::string&>());
  if (value->is_number())
    return quota_time_from_number(value->get<double>());
  return std::nullopt;
}

}  // namespace qm::quota
