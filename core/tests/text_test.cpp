// Trimming at one end, by byte sets, and percent-decoding.
#include "qm/core/util/text.h"

#include <gtest/gtest.h>

#include <string_view>

namespace qm {
namespace {

TEST(TextTest, OneEndTrimsKeepTheOtherEnd) {
  struct Case {
    const char* name;
    std::string_view text, start, end;
  };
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
  EXPECT_EQ(trim_of(" \t\rkey = v\r\n", " \t\r"), "key = v\r\n");
  EXPECT_EQ(trim_end_of("Host x \v\f\r\n", kAsciiSpace), "Host x");
  EXPECT_EQ(trim_start_of("//a/b/", "/"), "a/b/");
  EXPECT_EQ(trim_of("\u00a0a\u00a0", kAsciiSpace), "\u00a0a\u00a0") << "ASCII sets leave U+00A0";
  EXPECT_EQ(trim_of("///", "/"), "");
}

TEST(TextTest, PercentDecodeTakesOnlyTwoHexDigits) {
  struct Case {
    const char* name;
    std::string_view text, decoded;
  };
  const Case kCases[] = {
      {"either_case", "%41%6a%6A", "Ajj"}, {"at_the_very_end", "a%2F", "a/"},
      {"one_digit_short", "a%2", "a%2"},   {"not_hex", "%zz%4g", "%zz%4g"},
      {"lone_percent", "%", "%"},          {"any_byte", "%00%ff", std::string_view("\0\xff", 2)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(percent_decode(c.text), c.decoded);
  }
}

}  // namespace
}  // namespace qm
