/*
 * Checks that an item type turns into a fixed tag under a given key, and that the tag leads back
 * to its type under that key alone. The keys are built from counting bytes, so tags can be
 * compared with known text.
 */
#include "qm/core/vault/type_tag.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

namespace qm::core {
namespace {

// The sum wraps at 256. counting_key(0) starts 00 01 02 and counting_key(1) starts 01 02 03, so
// the two keys differ in every byte.
Key32 counting_key(std::uint8_t first) {
  std::array<std::uint8_t, kKeySize> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(first + i);
  return Key32(bytes);
}

// Expected values from Python's hmac and base64 modules over the key 00 01 .. 1f.
TEST(TypeTagTest, KnownAnswers) {
  const Key32 key = counting_key(0);
  EXPECT_EQ(type_tag(key, ItemType::kApiKey), "J1oIAjXkSJ2lGreD2aHClM==");
  EXPECT_EQ(type_tag(key, ItemType::kGroup), "x6IOCfI6iorAaN61oNwkOg==");
}

TEST(TypeTagTest, EveryTypeMapsBackAndOtherTagsMapToNothing) {
  const Key32 key = counting_key(0);
  std::set<std::string> seen;
  for (const ItemType type : kAllItemTypes) {
    const std::string tag = type_tag(key, type);
    SCOPED_TRACE(tag);
    EXPECT_EQ(tag.size(), 24u);
    EXPECT_TRUE(seen.insert(tag).second) << "two types share a tag";
    EXPECT_EQ(type_from_tag(key, tag), type);
    EXPECT_EQ(type_from_tag(counting_key(1), tag), std::nullopt) << "made with another key";
  }
  // The third string lacks one padding character and the fourth changes the case of the first
  // letter: only an exact match counts.
  for (const char* other : {"", "api_key", "J1tSZuGcFJ8cLucX6iXRmM=", "j1rJQmJtWF7hJwrJ4mYNtX=="})
    EXPECT_EQ(type_from_tag(key, other), std::nullopt) << other;
}

}  // namespace
}  // namespace qm::core
