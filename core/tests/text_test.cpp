// Trimming at one end, by byte sets, percent-decoding and reading decimal numbers.
#include "qm/core/util/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace qm {
namespace {

TEST(TextTest, OneEndTrimsKeepTheOtherEnd) {
  struct Case {
    const char* name;
    // `start` is what remains after trimming the front alone, `end` after trimming the back alone.
    std::string_view text, start, end;
  };
  // White space goes beyond ASCII here: U+3000 and U+00A0 are trimmed like blanks, tabs and line
  // breaks.
  const Case kCases[] = {
      {"both_ends", "\u3000 a b \t\n", "a b \t\n", "\u3000 a b"},
      {"only_white_space", " \u00a0\n", "", ""},
      {"empty", "", "", ""},
      // An ill-formed byte is no white space: trimming stops there from either side.
      {"ill_formed_inside", " \x80 ", "\x80 ", " \x80"},
      {"nothing_to_trim", "x", "x", "x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trim_white_space_start(c.text), c.start);
    EXPECT_EQ(trim_white_space_end(c.text), c.end);
  }
}

TEST(TextTest, ByteSetTrimsTouchOnlyTheirBytes) {
  // The set lacks "\n", so trimming from the back stops at once and the "\r" before it stays too,
  // although "\r" is in the set.
  EXPECT_EQ(trim_of(" \t\rkey = v\r\n", " \t\r"), "key = v\r\n");
  EXPECT_EQ(trim_end_of("Host x \v\f\r\n", kAsciiSpace), "Host x");
  EXPECT_EQ(trim_start_of("//a/b/", "/"), "a/b/");
  // In UTF-8 U+00A0 is the two bytes C2 A0, and neither belongs to the ASCII set.
  EXPECT_EQ(trim_of("\u00a0a\u00a0", kAsciiSpace), "\u00a0a\u00a0") << "ASCII sets leave U+00A0";
  EXPECT_EQ(trim_of("///", "/"), "");
}

// The two decoders agree on well-formed text and part at a broken escape: percent_decode copies it
// through unchanged, "a%2" staying "a%2", while percent_decode_strict gives no value for the whole
// text.
TEST(TextTest, PercentDecodeTakesOnlyTwoHexDigits) {
  struct Case {
    const char* name;
    std::string_view text, decoded;
    bool broken;  // the strict decoding refuses the text
  };
  // The last row gives its length, 2, because the decoded text begins with a zero byte, at which a
  // plain literal would end as an empty view.
  const Case kCases[] = {
      {"either_case", "%41%6a%6A", "Ajj", false},
      {"at_the_very_end", "a%2F", "a/", false},
      {"one_digit_short", "a%2", "a%2", true},
      {"not_hex", "%zz%4g", "%zz%4g", true},
      {"lone_percent", "%", "%", true},
      {"any_byte", "%00%ff", std::string_view("\0\xff", 2), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(percent_decode(c.text), c.decoded);
    const auto strict = percent_decode_strict(c.text);
    EXPECT_EQ(strict.has_value(), !c.broken);
    if (strict) {
      EXPECT_EQ(*strict, c.decoded);
    }
  }
}

// One text is read as three types, and an empty optional means that the type refuses it. Nothing
// is clamped or wrapped: 256 gives no value as 8 bits, rather than 255 or 0.
TEST(TextTest, ReadDecimalTakesTheWholeTextWithinItsType) {
  struct Case {
    std::string_view text;
    std::optional<std::uint64_t> u64;
    std::optional<std::int64_t> i64;
    std::optional<std::uint8_t> u8;
  };
  // Leading zeros are allowed, so "007" is 7. A minus sign is refused for unsigned types even in
  // "-0", which the signed type reads as 0. A plus sign, blanks and trailing characters are
  // refused for every type here.
  const Case kCases[] = {
      {"0", 0, 0, 0},
      {"007", 7, 7, 7},
      {"255", 255, 255, 255},
      {"256", 256, 256, std::nullopt},
      {"18446744073709551615", UINT64_MAX, std::nullopt, std::nullopt},
      {"18446744073709551616", std::nullopt, std::nullopt, std::nullopt},
      {"99999999999999999999999", std::nullopt, std::nullopt, std::nullopt},
      {"9223372036854775807", 9223372036854775807u, INT64_MAX, std::nullopt},
      {"9223372036854775808", 9223372036854775808u, std::nullopt, std::nullopt},
      {"-9223372036854775808", std::nullopt, INT64_MIN, std::nullopt},
      {"-9223372036854775809", std::nullopt, std::nullopt, std::nullopt},
      {"-0", std::nullopt, 0, std::nullopt},
      {"-1", std::nullopt, -1, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt, std::nullopt},
      {"+1", std::nullopt, std::nullopt, std::nullopt},
      {" 1", std::nullopt, std::nullopt, std::nullopt},
      {"1 ", std::nullopt, std::nullopt, std::nullopt},
      {"1x", std::nullopt, std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt, std::nullopt},
      {"1.0", std::nullopt, std::nullopt, std::nullopt},
      {"--1", std::nullopt, std::nullopt, std::nullopt},
      {"\uff11", std::nullopt, std::nullopt, std::nullopt},  // a full-width digit
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_decimal<std::uint64_t>(c.text), c.u64);
    EXPECT_EQ(read_decimal<std::int64_t>(c.text), c.i64);
    EXPECT_EQ(read_decimal<std::uint8_t>(c.text), c.u8);
  }
  // The end of the view is the end of the number, whatever follows it in memory.
  EXPECT_EQ(read_decimal<std::uint64_t>(std::string_view("123", 2)), 12u);
}

}  // namespace
}  // namespace qm
