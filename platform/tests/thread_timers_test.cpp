// The timers of the hosts without a main loop: tasks run on the timers' own thread, in the
// order they fall due, and the tasks not yet due go with the timers.
#include "qm/platform/thread_timers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace qm::platform {
namespace {

using std::chrono::milliseconds;

// What the tasks did, told to the test as it happens.
class Ran {
 public:
  void add(int task) {
    std::lock_guard lock(mutex_);
    order_.push_back(task);
    threads_.push_back(std::this_thread::get_id());
    changed_.notify_all();
  }
  // Waits, for as long as it takes, until `count` tasks have run.
  std::vector<int> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return order_.size() >= count; });
    return order_;
  }
  std::vector<std::thread::id> threads() {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> order_;
  std::vector<std::thread::id> threads_;
};

TEST(ThreadTimers, TasksRunInTheOrderTheyFallDueOnTheTimersThread) {
  Ran ran;
  ThreadTimers timers;
  timers.run_after(milliseconds{40}, [&] {
    ran.add(3);
    // A task may schedule another.
    timers.run_after(milliseconds{0}, [&] { ran.add(4); });
  });
  timers.run_after(milliseconds{0}, [&] { ran.add(1); });
  timers.run_after(milliseconds{20}, [&] { ran.add(2); });
  EXPECT_EQ(ran.wait_for(4), (std::vector<int>{1, 2, 3, 4}));
  for (const std::thread::id id : ran.threads())
    EXPECT_NE(id, std::this_thread::get_id());
  EXPECT_EQ(timers.pending(), 0u);
}

TEST(ThreadTimers, TasksNotYetDueGoWithTheTimers) {
  std::atomic<bool> ran = false;
  {
    ThreadTimers timers;
    timers.run_after(std::chrono::hours{1}, [&] { ran = true; });
    EXPECT_EQ(timers.pending(), 1u);
  }
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace qm::platform
