/*
 * Checks how reset times in many shapes are turned into UTC milliseconds since 1970. One table
 * feeds text forms to the text parser, and a second test passes JSON values to the member reader,
 * which takes numbers as well as text. Both expect no value, not an error, for input that cannot
 * be a time, and both treat zero and negative numbers that way.
 */
#include "qm/quota/quota_time.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace qm::quota {
namespace {

constexpr std::int64_t kDay20240101 = 1704067200000;  // 2024-01-01T00:00:00Z

TEST(QuotaTime, ParsesTextForms) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<std::int64_t> want;
  };
  // Plain numbers up to and including 10000000000 are seconds and are multiplied by 1000; anything
  // larger is already milliseconds, so 10000000001 stays as it is. Dates without a zone are UTC,
  // and an offset is subtracted: 08:00 at +08:00 is midnight. Days are not checked against the
  // month, so 30 February 2024 runs on to 1 March.
  const Case cases[] = {
      {"ten_digits_are_seconds", "1700000000", 1700000000000},
      {"thirteen_digits_are_ms", "1700000000123", 1700000000123},
      {"ten_to_the_ten_is_seconds", "10000000000", 10000000000000},
      {"just_above_is_ms", "10000000001", 10000000001},
      {"zero_gives_none", "0", std::nullopt},
      {"negative_gives_none", "-5", std::nullopt},
      {"nan_gives_none", "NaN", std::nullopt},
      {"infinity_gives_none", "inf", std::nullopt},
      {"blanks_around_ignored", "  1700000000\t", 1700000000000},
      {"date_is_midnight_utc", "2024-01-01", kDay20240101},
      {"offset_plus_eight", "2024-01-01T08:00:00+08:00", kDay20240101},
      {"space_separator", "2024-01-01 00:00:00Z", kDay20240101},
      {"lowercase_t_and_z", "2024-01-01t00:00:00z", kDay20240101},
      {"half_second", "2024-01-01T00:00:00.5Z", kDay20240101 + 500},
      {"fraction_beyond_millis_dropped", "2024-01-01T00:00:00.123456Z", kDay20240101 + 123},
      {"two_fraction_digits_are_tens", "2024-01-01T00:00:00.12", kDay20240101 + 120},
      {"no_seconds", "2024-01-01T01:30", kDay20240101 + 5400000},
      {"hour_without_minutes", "2024-01-01T01", std::nullopt},
      {"month_thirteen", "2024-13-01", std::nullopt},
      {"zone_name", "2024-01-01T00:00:00 UTC", std::nullopt},
      {"offset_without_colon", "2024-01-01T05:30:00+0530", kDay20240101},
      {"negative_offset_added", "2023-12-31T23:00:00-01:00", kDay20240101},
      {"day_counts_on_past_month_end", "2024-02-30", 1709251200000},  // 2024-03-01
      {"second_sixty", "2023-12-31T23:59:60Z", kDay20240101},
      {"dot_without_digit", "2024-01-01T00:00:00.Z", std::nullopt},
      {"slashes", "2024/01/01", std::nullopt},
      {"trailing_text", "2024-01-01x", std::nullopt},
      {"huge_number_saturates", "1e300", INT64_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quota_time_parse_text(c.text), c.want);
  }
}

TEST(QuotaTime, ReadsJsonMembers) {
  // The reader takes a pointer so that an absent member can be passed as null, as the last check
  // does.
  const auto at = [](const nlohmann::json& v) { return quota_time_from_json(&v); };
  EXPECT_EQ(at(1.7e9), 1700000000000);
  // Text goes through the same number rule, exponents included: 1.7e9 is below the limit, so it is
  // read as seconds.
  EXPECT_EQ(at("1.7e9"), 1700000000000);
  EXPECT_EQ(at(1700000000123), 1700000000123);
  EXPECT_EQ(at(true), std::nullopt);
  EXPECT_EQ(at(nullptr), std::nullopt);
  EXPECT_EQ(at(nlohmann::json::array()), std::nullopt);
  EXPECT_EQ(at(0), std::nullopt);
  EXPECT_EQ(at(-5), std::nullopt);
  EXPECT_EQ(at("abc"), std::nullopt);
  // The value is far beyond 64 bits, so it must be clamped; converting such a double directly
  // would be undefined behaviour.
  EXPECT_EQ(at(1e300), INT64_MAX);
  EXPECT_EQ(quota_time_from_json(nullptr), std::nullopt);
}

}  // namespace
}  // namespace qm::quota
