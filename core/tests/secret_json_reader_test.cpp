// The secret reader's integers: the signed 64-bit range exactly, JSON's number grammar alone.
#include "qm/core/json/secret_json_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace qm::core {
namespace {

TEST(SecretJsonReaderTest, IntegersCoverTheSigned64BitRangeAndNoMore) {
  struct Case {
    std::string_view text;
    std::int64_t value;  // when `fault` is empty
    std::string_view fault;
  };
  // A number outside the range is reported at the byte just past it, 19 for a text of 19 digits.
  // Grammar faults differ: "1.0" and "1e2" are also reported at their end, byte 3, while "01",
  // "+1" and "-" are reported at byte 0.
  const Case kCases[] = {
      {"0", 0, ""},
      {"-0", 0, ""},
      {" 42 ", 42, ""},
      {"9223372036854775807", INT64_MAX, ""},
      {"-9223372036854775808", INT64_MIN, ""},
      {"9223372036854775808", 0, "integer out of range at byte 19"},
      {"-9223372036854775809", 0, "integer out of range at byte 20"},
      {"18446744073709551616", 0, "integer out of range at byte 20"},
      {"01", 0, "expected an integer at byte 0"},
      {"+1", 0, "expected an integer at byte 0"},
      {"1.0", 0, "expected an integer at byte 3"},
      {"1e2", 0, "expected an integer at byte 3"},
      {"-", 0, "expected an integer at byte 0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    SecretJsonReader reader(c.text);
    const auto read = reader.i64();
    // An empty fault marks a text that must be read; the 0 in the value column of the other rows
    // is a filler and isn't compared.
    if (c.fault.empty()) {
      ASSERT_TRUE(read.ok()) << read.error().text;
      EXPECT_EQ(*read, c.value);
    } else {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error().text, c.fault);
    }
  }
}

}  // namespace
}  // namespace qm::core
