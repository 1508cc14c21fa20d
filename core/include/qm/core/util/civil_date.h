// core/util/civil_date.h — what every reader of a calendar date shares: fixed-width decimal
// fields, the length of a month and the days since 1970-01-01, in the proleptic Gregorian
// calendar.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qm {

// The value of exactly `width` ASCII digits (at most 9) of `text` from `at`; none when fewer
// characters remain or one of them is not a digit.
std::optional<int> fixed_digits(std::string_view text, std::size_t at, std::size_t width);

// Whether February of the year has 29 days.
bool is_leap_year(std::int64_t year);

// The number of days of the month (1 to 12) in the year.
unsigned days_in_month(std::int64_t year, unsigned month);

// Days since 1970-01-01 of a date; the day is counted on from the first of the month, so day 30
// of February is the first or second of March.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);

}  // namespace qm
