#include "qm/core/util/secret.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "qm/core/crypto/key32.h"
#include "qm/core/crypto/random.h"

namespace qm {
namespace {

TEST(SecretBytesTest, MovedFromBufferIsEmptyAndComparisonIsExact) {
  SecretBytes a = SecretBytes::copy_of("hunter2");
  SecretBytes b = std::move(a);
  EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is specified
  EXPECT_EQ(b.as_text(), "hunter2");
  EXPECT_TRUE(b.equals(SecretBytes::copy_of("hunter2").view()));
  EXPECT_FALSE(b.equals(SecretBytes::copy_of("hunter3").view()));
  EXPECT_FALSE(b.equals(SecretBytes::copy_of("hunter").view()));
}

// Growing writes zeros, also over bytes that a shrink left in the buffer's room; chunk padding
// relies on it.
TEST(SecretBytesTest, GrowingGivesZerosEvenAfterAShrink) {
  SecretBytes b(6);
  EXPECT_TRUE(b.equals(std::vector<std::uint8_t>(6, 0)));
  std::fill(b.span().begin(), b.span().end(), std::uint8_t{0xff});
  b.resize(2);
  b.resize(6);
  EXPECT_TRUE(b.equals(std::vector<std::uint8_t>{0xff, 0xff, 0, 0, 0, 0}));
  b.resize_for_overwrite(1);
  b.resize(3);
  EXPECT_TRUE(b.equals(std::vector<std::uint8_t>{0xff, 0, 0}));
}

TEST(SecretStringTest, ShortTextIsWipedFromTheMovedFromObject) {
  SecretString a("pw");
  const char* inline_buffer = a.view().data();
  SecretString b = std::move(a);
  EXPECT_EQ(b.view(), "pw");
  EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move)
  // The small-string buffer of the moved-from object holds no copy of the text.
  EXPECT_EQ(inline_buffer[0], '\0');
  EXPECT_EQ(inline_buffer[1], '\0');
}

TEST(RandomTest, DrawsDifferAndStayBelowTheBound) {
  auto a = core::random_key32();
  auto b = core::random_key32();
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_FALSE(a->equals(*b));
  for (std::uint32_t bound : {1u, 2u, 7u, 62u, 4294967295u}) {
    auto r = core::random_below(bound);
    ASSERT_TRUE(r.ok());
    EXPECT_LT(*r, bound);
  }
}

}  // namespace
}  // namespace qm
