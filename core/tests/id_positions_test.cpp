#include "qm/core/vault/id_positions.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace qm::core {
namespace {

// Random places and erasures of a few hundred ids, beside a map that does the same: every id is
// found in the slot the map has for it, and no erased one is found, while the table grows and
// removals move the buckets after them back.
TEST(IdPositionsTest, FindsWhatAMapFindsThroughPlacesAndErasures) {
  std::mt19937 random(20261218);
  std::vector<std::string> held;  // the id of each slot, as an index holds it
  std::map<std::string, std::size_t> expected;
  IdPositions positions;
  const auto id_of = [&](std::size_t slot) { return std::string_view(held[slot]); };
  for (int step = 0; step < 20000; ++step) {
    const std::string id = "0190a0b0-0000-7000-8000-" + std::to_string(random() % 400);
    if (random() % 3 == 0) {
      const auto erased = positions.erase(id, id_of);
      const auto found = expected.find(id);
      ASSERT_EQ(erased.has_value(), found != expected.end()) << id;
      if (erased) {
        EXPECT_EQ(*erased, found->second);
        expected.erase(found);
      }
    } else {
      held.push_back(id);
      const auto [slot, placed] = positions.place(id, held.size() - 1, id_of);
      const auto [found, added] = expected.try_emplace(id, held.size() - 1);
      ASSERT_EQ(placed, added) << id;
      EXPECT_EQ(slot, found->second);
    }
    ASSERT_EQ(positions.size(), expected.size());
  }
  for (int n = 0; n < 400; ++n) {
    const std::string id = "0190a0b0-0000-7000-8000-" + std::to_string(n);
    const auto found = expected.find(id);
    const auto slot = positions.find(id, id_of);
    ASSERT_EQ(slot.has_value(), found != expected.end()) << id;
    if (slot) {
      EXPECT_EQ(*slot, found->second);
    }
  }
  positions.clear();
  EXPECT_EQ(positions.size(), 0u);
  EXPECT_FALSE(positions.find(expected.begin()->first, id_of));
}

}  // namespace
}  // namespace qm::core
