#include "qm/core/util/secret.h"

#include <gtest/gtest.h>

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
