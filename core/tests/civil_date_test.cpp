/*
 * Checks the date helpers with tables of cases, each run under SCOPED_TRACE so that a failure
 * names its case and the later cases still run.
 */
#include "qm/core/util/civil_date.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// The reader takes exactly width digits from position at or gives no value: "123" with width 4 is
// not read as 123, and a start past the end is an empty result rather than an exception.
TEST(CivilDateTest, FixedDigitsReadExactlyTheWidth) {
  struct Case {
    const char* name;
    std::string_view text;
    std::size_t at;
    std::size_t width;
    std::optional<int> value;
  };
  const Case kCases[] = {
      {"whole_text", "2024", 0, 4, 2024},
      {"leading_zeros_kept_as_value", "0007", 0, 4, 7},
      {"inside_the_text", "T12:34", 1, 2, 12},
      {"ends_at_the_last_character", "a59", 1, 2, 59},
      {"one_short", "123", 0, 4, std::nullopt},
      {"start_past_the_end", "12", 3, 1, std::nullopt},
      {"sign_is_no_digit", "+123", 0, 4, std::nullopt},
      {"space_is_no_digit", "12 4", 0, 4, std::nullopt},
      {"non_ascii_digit_byte", "1\xd9\xa3", 0, 2, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fixed_digits(c.text, c.at, c.width), c.value);
  }
}

TEST(CivilDateTest, MonthLengthsFollowTheGregorianLeapRule) {
  struct Case {
    std::int64_t year;
    unsigned month;
    unsigned days;
  };
  const Case kCases[] = {
      {2023, 2, 28}, {2024, 2, 29},  // every fourth year
      {1900, 2, 28}, {2100, 2, 28},  // but not a century
      {2000, 2, 29}, {1600, 2, 29},  // unless it divides by 400
      {2024, 1, 31}, {2024, 4, 30}, {2024, 12, 31},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month));
    EXPECT_EQ(days_in_month(c.year, c.month), c.days);
  }
}

// The count is signed, so days before 1970 are negative. 2000-01-01 is day 10957, and 31 days of
// January and 28 more give 11016 for the leap day. A day past the end of its month is not refused:
// 2023-01-01 is day 19358, and 31 + 29 more give 19418 for February 30.
TEST(CivilDateTest, DaysFromCivilCountsFromTheEpoch) {
  struct Case {
    const char* name;
    std::int64_t year;
    unsigned month;
    unsigned day;
    std::int64_t days;
  };
  const Case kCases[] = {
      {"epoch", 1970, 1, 1, 0},
      {"day_before_epoch", 1969, 12, 31, -1},
      {"leap_day", 2000, 2, 29, 11016},
      {"after_leap_day", 2000, 3, 1, 11017},
      {"day_counted_on_past_february", 2023, 2, 30, 19418},  // 2023-03-02,
      {"far_before", 1600, 3, 1, -135080},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(days_from_civil(c.year, c.month, c.day), c.days);
  }
}

}  // namespace
}  // namespace qm
