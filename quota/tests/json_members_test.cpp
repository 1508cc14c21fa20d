/*
 * Pins down the conversions that turn loosely typed answers into numbers, percentages and plan
 * names. Decimal text may overflow to infinity, whereas the JSON accessor accepts finite values
 * alone. The bounding helpers turn NaN and out-of-range input into a value within range.
 */
#include "qm/quota/json_members.h"

#include <gtest/gtest.h>

#include <cmath>

#include "qm/quota/plan_name.h"

namespace qm::quota {
namespace {

TEST(ParseDecimal, AcceptsOnlyWholeDecimalTexts) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<double> want;
  };
  const double inf = INFINITY;
  // Static so that the pointer taken by c_str() stays valid. 400 nines exceed the largest double,
  // about 1.8e308.
  static const std::string kFourHundredNines(400, '9');
  // Too large and too small are still numbers here, giving infinity and zero; nullopt is reserved
  // for text that is not entirely a decimal.
  const Case cases[] = {
      {"integer", "42", 42},
      {"fraction", "42.5", 42.5},
      {"plus_sign", "+3", 3},
      {"minus_sign", "-3.5", -3.5},
      {"exponent", "1.7e9", 1.7e9},
      {"leading_dot", ".5", 0.5},
      {"trailing_dot", "5.", 5},
      {"overflow_is_infinity", "1e400", inf},
      {"underflow_is_zero", "1e-400", 0},
      {"long_integer_overflow", kFourHundredNines.c_str(), inf},
      {"infinity_word", "Infinity", inf},
      {"negative_inf", "-inf", -inf},
      {"leading_blank", " 42", std::nullopt},
      {"trailing_blank", "42 ", std::nullopt},
      {"hex", "0x10", std::nullopt},
      {"empty", "", std::nullopt},
      {"sign_only", "-", std::nullopt},
      {"exponent_without_digits", "1e", std::nullopt},
      {"nan_payload", "nan(1)", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_decimal(c.text), c.want);
  }
  // NaN never equals itself, so it cannot be a row in the table above.
  EXPECT_TRUE(std::isnan(*parse_decimal("NAN")));
}

TEST(JsonMembers, FiniteNumbersFromNumbersAndText) {
  const auto f = [](const Json& v) { return json_finite_f64(&v); };
  EXPECT_EQ(f(Json(42.5)), 42.5);
  EXPECT_EQ(f(Json("42.5")), 42.5);
  EXPECT_EQ(f(Json(" 42.5")), std::nullopt);
  EXPECT_EQ(f(Json("inf")), std::nullopt);
  EXPECT_EQ(f(Json(true)), std::nullopt);
  EXPECT_EQ(f(Json(nullptr)), std::nullopt);
  EXPECT_EQ(f(Json(-7)), -7);
  // The largest 64-bit unsigned value has no exact double, so both sides are rounded to 2^64.
  EXPECT_EQ(f(Json(18446744073709551615ULL)), 18446744073709551615.0);
  EXPECT_EQ(json_finite_f64(nullptr), std::nullopt);
  EXPECT_EQ(json_nonempty_str(nullptr), std::nullopt);
  const Json empty = "";
  EXPECT_EQ(json_nonempty_str(&empty), std::nullopt);
}

TEST(JsonMembers, BoundsAndSaturation) {
  EXPECT_EQ(percent_bound(130), 100);
  EXPECT_EQ(percent_bound(-3), 0);
  EXPECT_EQ(percent_bound(NAN), 0);
  // A zero divisor gives 0 percent, not the capped 100.
  EXPECT_EQ(ratio_percent(1, 0), 0);  // infinite quotient
  EXPECT_EQ(ratio_percent(0, 0), 0);  // NaN
  EXPECT_EQ(ratio_percent(120, 100), 100);
  EXPECT_EQ(saturate_i64(1e300), INT64_MAX);
  EXPECT_EQ(saturate_i64(-1e300), INT64_MIN);
  // Saturation cuts towards zero, so -2.9 gives -2, while round_u32 below goes to the nearest
  // integer.
  EXPECT_EQ(saturate_i64(-2.9), -2);
  EXPECT_EQ(saturate_u32(31.9), 31u);
  EXPECT_EQ(saturate_u32(-4), 0u);
  EXPECT_EQ(saturate_u32(1e12), 4294967295u);
  EXPECT_EQ(round_u32(1.5), 2u);
  EXPECT_EQ(round_u32(2.4), 2u);
}

TEST(PlanName, DisplayNames) {
  struct Case {
    const char* in;
    const char* want;
  };
  // The LEVEL_ prefix goes, underscores separate words, and each word gets a capital and a
  // lowercase rest. Case mapping follows Unicode: ß becomes two letters, and a sigma at the end of
  // a word takes its final form.
  const Case cases[] = {
      {"LEVEL_BASIC", "Basic"}, {"plus", "Plus"},
      {"team_pro", "Team Pro"}, {"Max", "Max"},
      {"LEVEL_", ""},           {"LEVEL_PRO", "Pro"},
      {"PRO_PLUS", "Pro Plus"}, {"__team__", "Team"},
      {"ÉLITE", "Élite"},       {"LEVEL_INTERMEDIATE", "Intermediate"},
      {"ßig", "SSig"},          {"ΣΑΣ", "Σας"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(plan_display_name(c.in), c.want);
  }
  EXPECT_EQ(capitalize_first("max"), "Max");
  EXPECT_EQ(capitalize_first(""), "");
  EXPECT_EQ(capitalize_first("team"), "Team");
  // The byte 0xFF cannot occur in UTF-8; such text comes back unchanged.
  EXPECT_EQ(capitalize_first("\xFFx"), "\xFFx");
}

}  // namespace
}  // namespace qm::quota
