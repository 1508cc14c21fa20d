/*
 * Checks UUIDs made from a name, from a time and at random, and the parser that reads them back.
 * Name-based ones depend on their input alone and are compared with fixed text; the others are
 * checked by the digits their layout fixes.
 */
#include "qm/core/util/uuid.h"

#include <gtest/gtest.h>

#include "qm/core/util/clock.h"

namespace qm {
namespace {

// The DNS namespace of RFC 4122 appendix C.
const UuidBytes kDns = *uuid_parse("6ba7b810-9dad-11d1-80b4-00c04fd430c8");

TEST(UuidTest, NameBasedMatchesKnownValues) {
  // The well-known version 5 UUID of "python.org" in the DNS namespace.
  EXPECT_EQ(uuid_v5(kDns, "python.org"), "886313e1-3b8a-5372-9b90-0c9aee199e5d");
  EXPECT_EQ(uuid_v5(kDns, "python.org"), uuid_v5(kDns, "python.org"));
  EXPECT_NE(uuid_v5(kDns, "python.org"), uuid_v5(kDns, "python.org."));
}

TEST(UuidTest, TimeOrderedCarriesTheTimeAndVersion) {
  auto id = uuid_v7(0x0190a0b0c0d0);
  ASSERT_TRUE(id.ok());
  EXPECT_EQ(id->size(), 36u);
  // The 48-bit time in milliseconds fills the first twelve hex digits, with a dash after the
  // eighth.
  EXPECT_EQ(id->substr(0, 13), "0190a0b0-c0d0");
  EXPECT_EQ((*id)[14], '7');
  // The top two bits of this digit are the variant, 10, which leaves 8, 9, a or b.
  EXPECT_NE(std::string("89ab").find((*id)[19]), std::string::npos);
  auto later = uuid_v7(0x0190a0b0c0d1);
  ASSERT_TRUE(later.ok());
  EXPECT_LT(*id, *later) << "ids sort by time";
}

TEST(UuidTest, RandomHasVersionFourAndDiffers) {
  auto a = uuid_v4();
  auto b = uuid_v4();
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ((*a)[14], '4');
  EXPECT_NE(*a, *b);
  EXPECT_EQ(uuid_to_text(*uuid_parse(*a)), *a);
}

TEST(UuidTest, ParseRefusesOtherShapes) {
  // Refused in turn: empty, no dashes, one digit short, an underscore for a dash, and a digit that
  // is not hex.
  for (const char* bad :
       {"", "6ba7b8109dad11d180b400c04fd430c8", "6ba7b810-9dad-11d1-80b4-00c04fd430c",
        "6ba7b810-9dad-11d1-80b4_00c04fd430c8", "gba7b810-9dad-11d1-80b4-00c04fd430c8"})
    EXPECT_FALSE(uuid_parse(bad)) << bad;
}

TEST(ClockTest, NowIsAfterThisCodeWasWritten) {
  EXPECT_GT(now_ms(), 1'700'000'000'000);
}

}  // namespace
}  // namespace qm
