/*
 * Pins down how JSON text is read, compared and written back. The parsing tests fix which texts
 * are refused, with the position and start of the message, what happens to repeated members, and
 * which number kind a literal gets. The equality tests build on that, since json_strict_equal
 * tells kinds apart and its inputs mostly come from json_parse. The last test fixes the canonical
 * text, which the duplicate test also uses to show what was kept. A change in number kinds
 * therefore shows up in several tests at once.
 */
#include "qm/core/json/json_parse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "qm/core/json/json_equal.h"

namespace qm::core {
namespace {

using namespace std::string_literals;

TEST(JsonParseTest, RefusesWhatIsNotExactlyOneJsonText) {
  struct Case {
    const char* name;
    std::string text;
    std::string message_start;
  };
  // Nesting of exactly kMaxJsonDepth is accepted and one level more is refused, so the limit is
  // inclusive.
  const std::string deep_ok = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  const std::string too_deep =
      std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
  std::string objects_too_deep;
  // The loop includes its upper bound and so opens kMaxJsonDepth + 1 objects, matched by as many
  // closing braces. The text is valid JSON apart from its depth.
  for (std::size_t i = 0; i <= kMaxJsonDepth; ++i)
    objects_too_deep += R"({"a":)";
  objects_too_deep += "1" + std::string(kMaxJsonDepth + 1, '}');
  const std::string nul_message = "NUL byte outside a string";
  const std::string surrogate = "syntax error while parsing value - invalid string: surrogate";
  // Columns count from 1 and point at the offending byte: {"a":1} takes seven, so a NUL after it
  // is at column 8. A lone high surrogate is noticed at the character after it (column 8), a lone
  // low one at its own last digit (column 7). Texts with a NUL need the s suffix, as a plain
  // literal would end there.
  const Case kCases[] = {
      {"trailing_data", "{} x", "parse error at line 1, column 4"},
      {"two_values", "1 2", "parse error at line 1, column 3"},
      {"empty", "", "parse error at line 1, column 1"},
      {"byte_order_mark", "\xEF\xBB\xBF{}", "byte order mark"},
      {"invalid_utf8_in_string", "\"\xff\"", "parse error"},
      {"too_deep", too_deep, "recursion limit exceeded"},
      {"objects_too_deep", objects_too_deep, "recursion limit exceeded"},
      {"far_too_deep", std::string(100000, '['), "recursion limit exceeded"},
      // The lexer of the library takes a NUL for the end of the text.
      {"nul_after_number", "123\0"s, "parse error at line 1, column 4: " + nul_message},
      {"nul_then_value", "{\"a\":1}\0{\"b\":2} garbage"s,
       "parse error at line 1, column 8: " + nul_message},
      {"nul_on_a_later_line", "[1]\n \0"s, "parse error at line 2, column 2: " + nul_message},
      {"nul_alone", "\0"s, "parse error at line 1, column 1: " + nul_message},
      {"nul_between_tokens", "[1,\0 2]"s, "parse error at line 1, column 4: " + nul_message},
      {"nul_before_colon", "{\"a\"\0:1}"s, "parse error at line 1, column 5: " + nul_message},
      {"nul_after_escaped_quote", R"(["\"")"s + "\0]"s,
       "parse error at line 1, column 6: " + nul_message},
      {"nul_in_string", "\"a\0b\""s,
       "parse error at line 1, column 3: syntax error while parsing value - invalid string: "
       "control character U+0000 (NUL) must be escaped"},
      {"error_before_nul", "[1 x\0]"s,
       "parse error at line 1, column 4: syntax error while parsing array - invalid literal"},
      {"lone_high_surrogate", R"("\uD800")", "parse error at line 1, column 8: " + surrogate},
      {"lone_low_surrogate", R"("\uDC00")", "parse error at line 1, column 7: " + surrogate},
      {"high_surrogate_then_letter", R"("\uD800\u0041")",
       "parse error at line 1, column 13: " + surrogate},
      {"unpaired_high_at_the_end", R"("a\uDBFF")", "parse error at line 1, column 9: " + surrogate},
      // Numbers at the edges of the grammar and of the double range.
      {"minus_alone", "-", "parse error at line 1, column 2"},
      {"leading_zero", "01", "parse error at line 1, column 2"},
      {"negative_leading_zero", "-01", "parse error at line 1, column 3"},
      {"no_fraction_digit", "1.", "parse error at line 1, column 3"},
      {"no_integer_digit", ".1", "parse error at line 1, column 1"},
      {"no_exponent_digit", "1e+", "parse error at line 1, column 4"},
      {"plus_sign", "+1", "parse error at line 1, column 1"},
      {"hexadecimal", "0x10", "parse error at line 1, column 2"},
      {"nan", "NaN", "parse error at line 1, column 1"},
      {"infinity", "-Infinity", "parse error at line 1, column 2"},
      {"beyond_the_double_range", "1e400", "number overflow parsing '1e400'"},
      {"below_the_double_range", "[-1.5e309]", "number overflow parsing '-1.5e309'"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto r = json_parse(c.text);
    ASSERT_FALSE(r.ok());
    // Compares the start alone, because the rest of a syntax message is the wording of the
    // library. The full message is printed when the check fails.
    EXPECT_TRUE(r.error().message().starts_with(c.message_start)) << r.error().message();
  }
  // The counterparts of the refusals: the deepest allowed nesting, and white space around the one
  // value.
  EXPECT_TRUE(json_parse(deep_ok).ok());
  EXPECT_TRUE(json_parse(" {}\n\t").ok());
}

TEST(JsonParseTest, DuplicateMembersKeepLastOrAreRefused) {
  const char* text = R"({"a":1,"b":{"c":[1,{"d":2}]},"a":{"x":3}})";
  auto lenient = json_parse(text);
  ASSERT_TRUE(lenient.ok());
  // The later "a" replaces the earlier one whole, so 1 gives way to {"x":3}, and the rest of the
  // text is unaffected.
  EXPECT_EQ(json_canonical_dump(*lenient), R"({"a":{"x":3},"b":{"c":[1,{"d":2}]}})");

  auto strict = json_parse_strict(text);
  ASSERT_FALSE(strict.ok());
  EXPECT_EQ(strict.error().message(), "duplicate field `a`");

  // The strict parser looks for repeated names inside nested objects too, and names the member
  // that repeats.
  auto nested = json_parse_strict(R"({"a":{"k":1,"k":2}})");
  ASSERT_FALSE(nested.ok());
  EXPECT_EQ(nested.error().message(), "duplicate field `k`");
  // The same name at different levels is no repetition.
  EXPECT_TRUE(json_parse_strict(R"({"k":{"k":{"k":1}}})").ok());
}

TEST(JsonParseTest, NumberKindsStayApart) {
  using Kind = nlohmann::json::value_t;
  struct Case {
    const char* text;
    Kind kind;
  };
  // The limits are those of the 64-bit types: 18446744073709551615 is the largest unsigned value
  // and one more becomes a double, as does one below the smallest signed value. A fraction or
  // exponent makes a float even of a whole number, and -0 is a float because an integer cannot
  // hold its sign.
  const Case kCases[] = {
      {"0", Kind::number_unsigned},
      {"18446744073709551615", Kind::number_unsigned},
      {"-1", Kind::number_integer},
      {"-9223372036854775808", Kind::number_integer},
      {"-0", Kind::number_float},
      {"1.0", Kind::number_float},
      {"1e2", Kind::number_float},
      {"18446744073709551616", Kind::number_float},
      // Past the 64-bit integers a number is a double; too small for one, it is zero.
      {"-9223372036854775809", Kind::number_float},
      {"1e-400", Kind::number_float},
      {"1.7976931348623157e308", Kind::number_float},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    auto r = json_parse(c.text);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->type(), c.kind);
  }
}

TEST(JsonEqualTest, EqualityIsStrictAboutKinds) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // Member order does not matter while array order does. Numbers must agree in kind as well as
  // value, so 1 differs from 1.0, but 1.5 and 15e-1 are the same double. Texts are compared
  // without Unicode normalization, so a composed é differs from e with a combining accent.
  const Case kCases[] = {
      {"1", "1.0", false},
      {"1", "1", true},
      {"-1", "-1.0", false},
      {"1.5", "15e-1", true},
      {R"({"a":[1,"x"],"b":null})", R"({"b":null,"a":[1,"x"]})", true},
      {R"({"a":[1,"x"]})", R"({"a":[1.0,"x"]})", false},
      {R"({"a":1})", R"({"a":1,"b":1})", false},
      {R"({"a":1})", R"({"b":1})", false},
      {"[1,2]", "[2,1]", false},
      {R"("é")", R"("e\u0301")", false},
      {"null", "false", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    auto a = json_parse(c.a);
    auto b = json_parse(c.b);
    ASSERT_TRUE(a.ok() && b.ok());
    // Checked in both directions, so that a member present on one side alone is noticed whichever
    // side it is on.
    EXPECT_EQ(json_strict_equal(*a, *b), c.equal);
    EXPECT_EQ(json_strict_equal(*b, *a), c.equal);
  }
}

TEST(JsonEqualTest, WholeNumbersBuiltInCodeEqualTheSameNumbersParsed) {
  // Code builds int64 values; the parser holds non-negative numbers unsigned.
  const struct {
    // Holds a signed integer even for values of zero or more, where the parsed side is unsigned.
    // That difference of kind must not count, while integer against float still must.
    nlohmann::json built;
    const char* parsed;
    bool equal;
  } kCases[] = {
      {std::int64_t{0}, "0", true},
      {std::int64_t{1700000000000}, "1700000000000", true},
      {std::int64_t{-5}, "-5", true},
      {std::int64_t{5}, "-5", false},
      {std::int64_t{-1}, "18446744073709551615", false},
      {std::int64_t{1}, "1.0", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.parsed);
    auto parsed = json_parse(c.parsed);
    ASSERT_TRUE(parsed.ok());
    // The values -1 and 18446744073709551615 have the same 64 bits, so a comparison that merely
    // cast one integer type to the other would call them equal.
    EXPECT_EQ(json_strict_equal(c.built, *parsed), c.equal);
    EXPECT_EQ(json_strict_equal(*parsed, c.built), c.equal);
  }
}

TEST(JsonEqualTest, CanonicalDumpSortsMembersByBytes) {
  // Bytes decide the order: the empty name first, then A (0x41), z (0x7A) and é (0xC3 0xA9), and
  // the nested object is sorted as well. Floats keep their mark, as in 2.0 and -0.0, the escaped
  // slash comes out plain, and é is written as UTF-8 instead of an escape.
  auto v = json_parse(R"({"z":1,"é":2.0,"A":[{"y":true,"x":"\/"}],"":-0})");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(json_canonical_dump(*v),
            "{\"\":-0.0,\"A\":[{\"x\":\"/\",\"y\":true}],\"z\":1,"
            "\"\xc3\xa9\":2.0}");
}

}  // namespace
}  // namespace qm::core
