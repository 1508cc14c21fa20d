/*
 * Runs delayed tasks one at a time on a single worker thread, earliest due time first. run_after
 * adds to due_ and wakes the worker, which otherwise sleeps until the first entry is due.
 * Destruction waits for a running task and drops those not yet started.
 */
#include "qm/platform/thread_timers.h"

namespace qm::platform {

ThreadTimers::ThreadTimers() : thread_([this] { serve(); }) {}

ThreadTimers::~ThreadTimers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_one();
  thread_.join();
}

void ThreadTimers::run_after(std::chrono::milliseconds delay, std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    due_.emplace(std::chrono::steady_clock::now() + delay, std::move(task));
  }
  changed_.notify_one();
}

std::size_t ThreadTimers::pending() const {
  std::lock_guard lock(mutex_);
  return due_.size();
}

void ThreadTimers::serve() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (due_.empty()) {
      changed_.wait(lock);
      continue;
    }
    const auto next = due_.begin()->first;
    // Every wake goes back to the top of the loop, so a stop, an earlier new task or a spurious
    // wake is handled alike.
    if (std::chrono::steady_clock::now() < next) {
      changed_.wait_until(lock, next);
      continue;
    }
    auto node = due_.extract(due_.begin());
    // A task may schedule further tasks; it runs without the lock.
    lock.unlock();
    node.mapped()();
    lock.lock();
  }
}

}  // namespace qm::platform
