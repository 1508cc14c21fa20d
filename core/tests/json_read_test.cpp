/*
 * Checks the functions that turn a parsed JSON value into a typed one, and above all the exact
 * text of their errors. The test values mostly go through json_parse first, so the number kinds it
 * assigns decide which message appears. The messages share one pattern: what was found, in the
 * words of json_describe_found, followed by what was expected. Whole messages are compared, so a
 * change of wording in the shared description shows up across these tests.
 */
#include "qm/core/json/json_value_read.h"

#include <gtest/gtest.h>

#include <array>

#include <nlohmann/json.hpp>

#include "qm/core/json/json_parse.h"

namespace qm::core {
namespace {

// A text that does not parse is recorded as a failure and read as null, so the caller goes on and
// may report a second mismatch that merely follows from the first.
nlohmann::json parsed(std::string_view text) {
  auto v = json_parse(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? *v : nlohmann::json();
}

// A reading that wrongly succeeds yields "<ok>", which matches no expected message, so the
// comparison fails without touching an absent error.
template <class T>
std::string failure_of(const JsonReadResult<T>& r) {
  return r.ok() ? std::string("<ok>") : r.error().message();
}

TEST(JsonDescribeFoundTest, NamesEachKindOfValue) {
  struct Case {
    const char* json;
    const char* described;
  };
  const Case kCases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"1", "integer `1`"},
      {"-1", "integer `-1`"},
      {"1.0", "floating point `1.0`"},
      {"2.5e-7", "floating point `2.5e-7`"},
      {"18446744073709551616", "floating point `1.8446744073709552e19`"},
      {R"("a\"b\\c\nd\u0001")", R"(string "a\"b\\c\nd\u{1}")"},
      {"[1]", "sequence"},
      {"{}", "map"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(json_describe_found(parsed(c.json)), c.described);
  }
}

TEST(JsonValueReadTest, IntegersKeepKindsAndRanges) {
  struct Case {
    const char* name;
    const char* json;
    // What each reader gives for the same value: the number as text, or the full error message.
    std::string u32, u64, i32, i64;
  };
  // Two kinds of refusal are kept apart. An integer outside the range is an invalid value:
  // 2147483648 is one more than an i32 holds but fits the other three. A float or a text is an
  // invalid type, and that includes 2.0 and 1e3, whose whole value does not make them integers.
  const Case kCases[] = {
      {"zero", "0", "0", "0", "0", "0"},
      {"u32_max", "4294967295", "4294967295", "4294967295",
       "invalid value: integer `4294967295`, expected i32", "4294967295"},
      {"u32_max_plus_one", "4294967296", "invalid value: integer `4294967296`, expected u32",
       "4294967296", "invalid value: integer `4294967296`, expected i32", "4294967296"},
      {"minus_one", "-1", "invalid value: integer `-1`, expected u32",
       "invalid value: integer `-1`, expected u64", "-1", "-1"},
      {"i32_over", "2147483648", "2147483648", "2147483648",
       "invalid value: integer `2147483648`, expected i32", "2147483648"},
      {"i32_min", "-2147483648", "invalid value: integer `-2147483648`, expected u32",
       "invalid value: integer `-2147483648`, expected u64", "-2147483648", "-2147483648"},
      {"i64_over", "9223372036854775808",
       "invalid value: integer `9223372036854775808`, expected u32", "9223372036854775808",
       "invalid value: integer `9223372036854775808`, expected i32",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"whole_float", "2.0", "invalid type: floating point `2.0`, expected u32",
       "invalid type: floating point `2.0`, expected u64",
       "invalid type: floating point `2.0`, expected i32",
       "invalid type: floating point `2.0`, expected i64"},
      {"exponent_is_float", "1e3", "invalid type: floating point `1000.0`, expected u32",
       "invalid type: floating point `1000.0`, expected u64",
       "invalid type: floating point `1000.0`, expected i32",
       "invalid type: floating point `1000.0`, expected i64"},
      {"text", "\"5\"", R"(invalid type: string "5", expected u32)",
       R"(invalid type: string "5", expected u64)", R"(invalid type: string "5", expected i32)",
       R"(invalid type: string "5", expected i64)"},
  };
  auto text_of = [](const auto& r) { return r.ok() ? std::to_string(*r) : r.error().message(); };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const nlohmann::json v = parsed(c.json);
    EXPECT_EQ(text_of(json_read_u32(v)), c.u32);
    EXPECT_EQ(text_of(json_read_u64(v)), c.u64);
    EXPECT_EQ(text_of(json_read_i32(v)), c.i32);
    EXPECT_EQ(text_of(json_read_i64(v)), c.i64);
  }
  // The optional name replaces u64 in the message while the range stays that of u64. It appears in
  // both the range error and the type error.
  EXPECT_EQ(failure_of(json_read_u64(parsed("-1"), "usize")),
            "invalid value: integer `-1`, expected usize");
  EXPECT_EQ(failure_of(json_read_u64(parsed("1.0"), "usize")),
            "invalid type: floating point `1.0`, expected usize");
}

TEST(JsonValueReadTest, TextsBooleansAndListsAcceptOnlyTheirKind) {
  EXPECT_EQ(*json_read_string(parsed(R"("")")), "");
  EXPECT_EQ(failure_of(json_read_string(parsed("5"))),
            "invalid type: integer `5`, expected a string");
  EXPECT_TRUE(*json_read_bool(parsed("true")));
  EXPECT_EQ(failure_of(json_read_bool(parsed("1"))),
            "invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(failure_of(json_read_bool(parsed(R"("true")"))),
            R"(invalid type: string "true", expected a boolean)");
  EXPECT_TRUE(json_read_string_list(parsed("[]"))->empty());
  // The error describes the first element that is not a string, the 1, and not the list; the
  // boolean after it is never reported.
  EXPECT_EQ(failure_of(json_read_string_list(parsed(R"(["a",1,true])"))),
            "invalid type: integer `1`, expected a string");
  EXPECT_EQ(failure_of(json_read_string_list(parsed(R"("a")"))),
            R"(invalid type: string "a", expected a sequence)");
  // Reading goes one way between number kinds: an integer is accepted as f64, while a float is
  // refused by the integer readers even when it is whole.
  EXPECT_EQ(*json_read_f64(parsed("3")), 3.0);
  EXPECT_EQ(failure_of(json_read_f64(parsed("null"))), "invalid type: null, expected f64");
}

TEST(JsonValueReadTest, VariantsMatchWireTextsExactly) {
  constexpr std::array<std::string_view, 3> kOps = {"clone", "pull", "fetch"};
  constexpr std::array<std::string_view, 2> kWhich = {"panel", "lock"};
  struct Case {
    const char* name;
    const char* json;
    std::string result;
  };
  // Success gives the index in the list of names, so "pull" is 1 among clone, pull, fetch. A
  // variant may be a bare string or an object with that name as its single member and null as its
  // value. The number of members is judged before the names, so two valid names together are still
  // refused.
  const Case kCases[] = {
      {"plain_text", R"("pull")", "1"},
      {"unit_object", R"({"pull":null})", "1"},
      {"capital_refused", R"("Pull")",
       "unknown variant `Pull`, expected one of `clone`, `pull`, `fetch`"},
      {"unknown_object_key", R"({"push":null})",
       "unknown variant `push`, expected one of `clone`, `pull`, `fetch`"},
      {"object_with_value", R"({"pull":1})", "invalid type: integer `1`, expected unit"},
      {"object_of_two", R"({"pull":null,"fetch":null})",
       "invalid value: map, expected map with a single key"},
      {"empty_object", "{}", "invalid value: map, expected map with a single key"},
      {"number", "1", "invalid type: integer `1`, expected string or map"},
      {"null", "null", "invalid type: null, expected string or map"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto r = json_read_variant(parsed(c.json), kOps);
    EXPECT_EQ(r.ok() ? std::to_string(*r) : r.error().message(), c.result);
  }
  // With two names the message joins them with "or"; with three it lists them after "one of".
  EXPECT_EQ(failure_of(json_read_variant(parsed(R"("menu")"), kWhich)),
            "unknown variant `menu`, expected `panel` or `lock`");
}

TEST(JsonReadErrorTest, FixedMessageForms) {
  // These builders are called directly because they describe faults of a whole object, such as an
  // absent member, which no single value reader can see. The caller supplies the name or the
  // expected text, and it goes into the message unchanged.
  EXPECT_EQ(json_missing_field("kind").message(), "missing field `kind`");
  EXPECT_EQ(json_duplicate_field("t").message(), "duplicate field `t`");
  EXPECT_EQ(json_invalid_length(6, "struct ImportOptions with 5 elements").message(),
            "invalid length 6, expected struct ImportOptions with 5 elements");
  EXPECT_EQ(json_invalid_type(parsed("[]"), "struct ImportOptions").message(),
            "invalid type: sequence, expected struct ImportOptions");
}

// A value of any size is echoed by its first 64 characters and "…", so that a message stays a
// message however large the wrong value was.
TEST(JsonReadErrorTest, EchoedValuesAreCut) {
  constexpr std::array<std::string_view, 2> kWhich = {"panel", "lock"};
  const std::string huge(10 * 1024 * 1024, 'x');
  const std::string sixty_four(64, 'x');
  std::string cjk;
  // 65 characters of three bytes each, 195 bytes in all. Cutting by characters leaves 64 of them,
  // or 192 bytes; a cut after 64 bytes would split a character and leave invalid UTF-8.
  for (int i = 0; i < 65; ++i)
    cjk += "密";
  struct Case {
    const char* name;
    std::string message;
    std::string want;
  };
  // The messages are made while the table is built, so the loop just compares. A text of exactly
  // 64 characters stays whole and gets no ellipsis, which marks the limit as inclusive. The cut
  // also applies to the name echoed for an unknown variant.
  const Case kCases[] = {
      {"huge string for a boolean", failure_of(json_read_bool(nlohmann::json(huge))),
       "invalid type: string \"" + sixty_four + "…\", expected a boolean"},
      {"exactly 64 characters kept whole", failure_of(json_read_bool(nlohmann::json(sixty_four))),
       "invalid type: string \"" + sixty_four + "\", expected a boolean"},
      {"65 characters of three bytes", failure_of(json_read_bool(nlohmann::json(cjk))),
       "invalid type: string \"" + cjk.substr(0, 64 * 3) + "…\", expected a boolean"},
      {"huge unknown variant", failure_of(json_read_variant(nlohmann::json(huge), kWhich)),
       "unknown variant `" + sixty_four + "…`, expected `panel` or `lock`"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.message, c.want);
  }
}

}  // namespace
}  // namespace qm::core
