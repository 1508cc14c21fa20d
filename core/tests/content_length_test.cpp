// Content-Length values as a response may send them: digits with an optional '+', 64 bits.
#include "qm/core/net/http_client.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace qm::core::net {
namespace {

// One plus at most, then at least one digit and nothing else. The limit is on the value and not on
// the number of digits: 18446744073709551615 is UINT64_MAX and passes, while one more gives no
// value instead of wrapping round to 0.
TEST(ContentLengthTest, ReadsDigitsWithAnOptionalPlusWithin64Bits) {
  struct Case {
    std::string_view value;
    std::optional<std::uint64_t> length;
  };
  const Case kCases[] = {
      {"0", 0},
      {"+5", 5},
      {"0005", 5},
      {"+18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++5", std::nullopt},
      {"+-5", std::nullopt},
      {"-5", std::nullopt},
      {"-0", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"5,5", std::nullopt},
      {"0x5", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(content_length_value(c.value), c.length);
  }
}

}  // namespace
}  // namespace qm::core::net
