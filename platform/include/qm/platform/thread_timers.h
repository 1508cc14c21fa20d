// platform/thread_timers.h — timers on the monotonic clock for a program without a main loop:
// each task runs, when it is due, on a thread the timers keep for themselves.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "qm/platform/timers.h"

namespace qm::platform {

class ThreadTimers final : public Timers {
 public:
  ThreadTimers();
  ThreadTimers(const ThreadTimers&) = delete;
  ThreadTimers& operator=(const ThreadTimers&) = delete;
  // Lets a running task finish, drops the tasks not yet run and ends the thread.
  ~ThreadTimers() override;

  // Runs the task on the timers' thread once `delay` has passed; tasks due together run in the
  // order they are due, one at a time.
  void run_after(std::chrono::milliseconds delay, std::function<void()> task) override;
  // How many tasks are waiting.
  std::size_t pending() const;

 private:
  void serve();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> due_;
  bool stopping_ = false;
  std::thread thread_;  // last: it starts once the members it uses exist
};

}  // namespace qm::platform
