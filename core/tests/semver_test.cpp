/*
 * Checks the version and date-time parsers against tables of accepted and refused texts, and the
 * version order against one ascending list. Only neighbours in that list are compared, each pair
 * in both directions, so a new entry has to go at its place in the order.
 */
#include "qm/core/update/semver.h"

#include <gtest/gtest.h>

#include "qm/core/update/rfc3339.h"

namespace qm::core {
namespace {

TEST(SemVerTest, ReadsOnlyTheStandardGrammar) {
  struct Case {
    const char* text;
    bool valid;
  };
  // Leading zeros are refused in the three core numbers and in a numeric pre-release part
  // ("1.0.0-01") but allowed in build metadata ("1.0.0+0017"). A core number may go up to
  // 18446744073709551615, the largest unsigned 64-bit value; one more is refused.
  const Case cases[] = {
      {"0.5.0", true},         {"1.2.3-rc.1+build.5", true},
      {"1.0.0-alpha-1", true}, {"1.0.0+0017", true},
      {"v1.0.0", false},       {"1.0", false},
      {"1.0.0.0", false},      {"01.0.0", false},
      {"1.0.0-01", false},     {"1.0.0-", false},
      {"1.0.0+", false},       {"1.0.0-a..b", false},
      {"1.0.0-a_b", false},    {"", false},
      {" 1.0.0", false},       {"18446744073709551616.0.0", false},
      {"+1.0.0", false},       {"1.-0.0", false},
      {"1.0.0 ", false},       {"18446744073709551615.0.0", true},
      {"0.0.0", true},         {"1.00.0", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse_semver(c.text).has_value(), c.valid) << c.text;
  EXPECT_EQ(parse_semver("1.2.3-rc.1+b5")->text(), "1.2.3-rc.1+b5");
}

TEST(SemVerTest, OrdersByPrecedenceThenBuildMetadata) {
  // Each is newer than the one before it.
  const char* ascending[] = {
      "0.9.9",         "0.10.0",        "1.0.0-alpha",   "1.0.0-alpha.1", "1.0.0-alpha.beta",
      "1.0.0-beta",    "1.0.0-beta.2",  "1.0.0-beta.11", "1.0.0-rc.1",    "1.0.0",
      "1.0.0+build.1", "1.0.0+build.2", "1.0.1",         "2.0.0",
  };
  // Starts at 1 because each round looks back at i - 1.
  for (std::size_t i = 1; i < std::size(ascending); ++i) {
    const auto older = parse_semver(ascending[i - 1]);
    const auto newer = parse_semver(ascending[i]);
    ASSERT_TRUE(older && newer) << ascending[i];
    EXPECT_TRUE(semver_newer(*newer, *older)) << ascending[i] << " after " << ascending[i - 1];
    EXPECT_FALSE(semver_newer(*older, *newer)) << ascending[i - 1];
  }
  EXPECT_TRUE(semver_compare(*parse_semver("1.0.0"), *parse_semver("1.0.0")) == 0);
  // One "v" goes and the second stays.
  EXPECT_EQ(strip_leading_v("vv0.6.0"), "0.6.0");
}

TEST(Rfc3339Test, AcceptsDateTimesOnly) {
  struct Case {
    const char* text;
    bool valid;
  };
  // February 29 passes in 2024, a leap year, and fails in 2026. Second 60 is taken, as for a leap
  // second, but hour 24 isn't. An offset needs its colon, and a decimal point needs a digit after
  // it.
  const Case cases[] = {
      {"2026-12-01T08:00:00Z", true},
      {"2026-12-01t08:00:00z", true},
      {"2026-12-01 08:00:00+08:00", true},
      {"2024-02-29T23:59:60.5-01:30", true},
      {"2026-12-01", false},
      {"soon", false},
      {"2026-02-29T08:00:00Z", false},
      {"2026-13-01T08:00:00Z", false},
      {"2026-12-01T24:00:00Z", false},
      {"2026-12-01T08:00:00", false},
      {"2026-12-01T08:00:00.Z", false},
      {"2026-12-01T08:00:00+0800", false},
      {"2026-12-01T08:00:00Zjunk", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_rfc3339_date_time(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace qm::core
