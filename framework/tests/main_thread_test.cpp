// Work posted to the main thread runs there, in the order posted, also when the posting thread
// could take the main context itself because the loop's thread sits between iterations.
#include "qm/framework/main_thread.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace qm::framework {
namespace {

TEST(MainThreadTest, PostedWorkRunsOnTheLoopsThreadInOrder) {
  mark_main_thread();
  std::mutex mutex;
  std::vector<int> order;
  std::vector<bool> on_main;
  const auto post = [&](int n) {
    post_to_main([&, n] {
      std::lock_guard lock(mutex);
      order.push_back(n);
      on_main.push_back(on_main_thread());
    });
  };
  std::thread worker([&] {
    post(1);
    post(2);
  });
  worker.join();  // posted while nobody iterates the loop
  post(3);        // from the main thread itself: queued too, after the others
  {
    std::lock_guard lock(mutex);
    EXPECT_TRUE(order.empty()) << "nothing runs before the loop is iterated";
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (order.size() < 3 && std::chrono::steady_clock::now() < deadline)
    g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(on_main, (std::vector<bool>{true, true, true}));
}

}  // namespace
}  // namespace qm::framework
