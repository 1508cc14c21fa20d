// Field reads of the SSH wire types: every failure names its cause and consumes nothing.
#include "qm/ssh/wire.h"

#include <gtest/gtest.h>

namespace qm::ssh {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(WireReader, FailedReadsLeaveTheReaderWhereItWas) {
  struct Case {
    const char* name;
    Bytes input;
    std::size_t max;
    WireError expected;
  };
  // In the third case 17 exceeds the cap of 16 and no body follows, so kTooLong shows that the cap
  // is checked before the missing bytes. In the last the cap equals the length and lets it pass; 4
  // + 0xffffffff in 32 bits would wrap to 3 and seem to fit the 5 bytes given.
  const Case kCases[] = {
      {"length_field_short", {0, 0, 1}, 16, WireError::kIncomplete},
      {"body_short_by_one", {0, 0, 0, 3, 'a', 'b'}, 16, WireError::kIncomplete},
      {"length_over_cap", {0, 0, 0, 17}, 16, WireError::kTooLong},
      {"huge_length_does_not_wrap",
       {0xff, 0xff, 0xff, 0xff, 1},
       0xffffffffu,
       WireError::kIncomplete},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WireReader in(c.input);
    auto r = in.read_string(c.max);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.expected);
    EXPECT_EQ(in.remaining(), c.input.size());
  }
}

TEST(WireReader, ReadsFieldsInOrderAndReportsTrailingBytes) {
  const Bytes input = {0, 0, 0, 2, 'h', 'i', 0x12, 0x34, 0x56, 0x78, 9, 7};
  WireReader in(input);
  EXPECT_EQ(*in.read_text(8), "hi");
  EXPECT_EQ(*in.read_u32(), 0x12345678u);
  EXPECT_EQ(*in.read_u8(), 9);
  // The failed check must not consume the leftover byte: the next read still returns 7, and only
  // then does the end check pass.
  EXPECT_EQ(in.expect_end().error(), WireError::kTrailingData);
  EXPECT_EQ(*in.read_u8(), 7);
  EXPECT_TRUE(in.expect_end().ok());
  EXPECT_EQ(in.read_u8().error(), WireError::kIncomplete);
}

TEST(WireWriter, MpintDropsLeadingZerosAndPadsTheTopBit) {
  struct Case {
    const char* name;
    Bytes magnitude;
    Bytes expected;
  };
  // An mpint is signed, so {0x80, 1} would read as negative without the extra zero byte, which
  // makes its length 3; 0x7f has a clear top bit and needs none.
  const Case kCases[] = {
      {"zero_is_empty", {0, 0}, {0, 0, 0, 0}},
      {"small", {0, 0x7f}, {0, 0, 0, 1, 0x7f}},
      {"top_bit_gets_zero_byte", {0x80, 1}, {0, 0, 0, 3, 0, 0x80, 1}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WireWriter w;
    w.mpint_unsigned(c.magnitude);
    EXPECT_EQ(w.copy(), c.expected);
  }
}

}  // namespace
}  // namespace qm::ssh
