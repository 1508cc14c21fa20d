// Pieces of work spread over threads and taken by the caller in list order or as they end.
#include "qm/core/util/fan_out.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

namespace qm {
namespace {

TEST(FanOutTest, EveryPieceIsDoneOnceAndTakenInOrder) {
  for (const std::size_t helpers : {0u, 1u, 3u}) {
    for (const std::size_t count : {0u, 1u, 2u, 40u}) {
      SCOPED_TRACE(testing::Message() << helpers << " helpers, " << count << " pieces");
      std::vector<std::atomic<int>> calls(count);
      std::vector<std::size_t> taken;
      fan_out(
          count, helpers + 1, TakeOrder::kListOrder,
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
TEST(FanOutTest, APieceDoneEarlyWaitsForThoseBeforeIt) {
  std::mutex mutex;
  std::condition_variable changed;
  bool second_done = false;
  std::vector<std::size_t> taken;
  fan_out(
      4, 3, TakeOrder::kListOrder,
      [&](std::size_t i) {
        std::unique_lock lock(mutex);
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

TEST(FanOutTest, AFalseTakeStopsTheTaking) {
  std::vector<std::size_t> taken;
  fan_out(
      1000, 3, TakeOrder::kListOrder, [](std::size_t) { return 0; },
      [&](std::size_t i, int) {
        taken.push_back(i);
        return i < 2;
      });
  EXPECT_EQ(taken, (std::vector<std::size_t>{0, 1, 2}));
}

// Every item is worked once on however many workers are asked for, and each result reaches the
// caller with its own index, in either order.
TEST(FanOutTest, EveryItemOnceWithItsOwnResultInBothOrders) {
  for (const TakeOrder order : {TakeOrder::kListOrder, TakeOrder::kAsFinished}) {
    for (const std::size_t workers : {1u, 3u, 8u, 50u}) {
      SCOPED_TRACE(testing::Message()
                   << "order " << static_cast<int>(order) << ", " << workers << " workers");
      std::vector<std::atomic<int>> seen(40);
      std::vector<std::optional<std::size_t>> results(40);
      fan_out(
          40, workers, order,
          [&](std::size_t i) {
            seen[i].fetch_add(1);
            return i * i;
          },
          [&](std::size_t i, std::size_t square) {
            results[i] = square;
            return true;
          });
      for (std::size_t i = 0; i < 40; ++i) {
        EXPECT_EQ(seen[i].load(), 1);
        EXPECT_EQ(results[i], i * i);
      }
    }
  }
  bool took = false;
  fan_out(
      0, 8, TakeOrder::kAsFinished, [](std::size_t) { return 1; },
      [&](std::size_t, int) { return took = true; });
  EXPECT_FALSE(took);
}

// A piece that ends early is handed over at once, before a piece begun earlier that is still
// being worked on.
TEST(FanOutTest, AsFinishedHandsOverEachResultWhenItEnds) {
  std::mutex mutex;
  std::condition_variable changed;
  bool second_taken = false;
  std::vector<std::size_t> taken;
  fan_out(
      2, 2, TakeOrder::kAsFinished,
      [&](std::size_t i) {
        std::unique_lock lock(mutex);
        if (i == 0)
          changed.wait(lock, [&] { return second_taken; });
        return 0;
      },
      [&](std::size_t i, int) {
        taken.push_back(i);
        std::lock_guard lock(mutex);
        second_taken = true;
        changed.notify_all();
        return true;
      });
  EXPECT_EQ(taken, (std::vector<std::size_t>{1, 0}));
}

}  // namespace
}  // namespace qm
