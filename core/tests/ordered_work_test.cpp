// Pieces of work done on helper threads and taken by the caller in order.
#include "qm/core/util/ordered_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace qm {
namespace {

TEST(OrderedWorkTest, EveryPieceIsDoneOnceAndTakenInOrder) {
  // Zero helpers must still get all the work done, and three helpers with no more than two pieces
  // leaves some of them idle.
  for (const std::size_t helpers : {0u, 1u, 3u}) {
    for (const std::size_t count : {0u, 1u, 2u, 40u}) {
      SCOPED_TRACE(testing::Message() << helpers << " helpers, " << count << " pieces");
      // The counters are atomic because the work callback may run on several threads. The vector
      // is sized up front, as atomics cannot be moved by a growing vector.
      std::vector<std::atomic<int>> calls(count);
      std::vector<std::size_t> taken;
      ordered_work<std::size_t>(
          count, helpers,
          [&](std::size_t i) {
            ++calls[i];
            return i * i;
          },
          [&](std::size_t i, std::size_t square) {
            EXPECT_EQ(square, i * i);
            taken.push_back(i);
            return true;
          });
      for (const auto& c : calls)
        EXPECT_EQ(c.load(), 1);
      ASSERT_EQ(taken.size(), count);
      for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(taken[i], i);
    }
  }
}

// The first piece ends only after the second: the second waits to be taken until the first is.
TEST(OrderedWorkTest, APieceDoneEarlyWaitsForThoseBeforeIt) {
  std::mutex mutex;
  std::condition_variable changed;
  bool second_done = false;
  std::vector<std::size_t> taken;
  // Two helpers are needed: piece 0 blocks its thread until another thread does piece 1.
  ordered_work<int>(
      4, 2,
      [&](std::size_t i) {
        std::unique_lock lock(mutex);
        // The predicate also covers piece 1 finishing first, when its notification has already
        // gone by.
        if (i == 0)
          changed.wait(lock, [&] { return second_done; });
        if (i == 1) {
          second_done = true;
          changed.notify_all();
        }
        return 0;
      },
      [&](std::size_t i, int) {
        taken.push_back(i);
        return true;
      });
  EXPECT_EQ(taken, (std::vector<std::size_t>{0, 1, 2, 3}));
}

TEST(OrderedWorkTest, AFalseTakeStopsTheTaking) {
  std::vector<std::size_t> taken;
  // The piece for which take returns false has still been taken: 0 and 1 return true, 2 is
  // recorded and then returns false. The many remaining pieces must not reach the callback.
  ordered_work<int>(
      1000, 2, [](std::size_t) { return 0; },
      [&](std::size_t i, int) {
        taken.push_back(i);
        return i < 2;
      });
  EXPECT_EQ(taken, (std::vector<std::size_t>{0, 1, 2}));
}

}  // namespace
}  // namespace qm
