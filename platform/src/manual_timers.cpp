/*
 * Keeps a clock that moves only in advance(), which runs the tasks falling due on the caller's
 * thread, in order of time.
 */
#include "qm/platform/manual_timers.h"

namespace qm::platform {

void ManualTimers::run_after(std::chrono::milliseconds delay, std::function<void()> task) {
  std::lock_guard lock(mutex_);
  due_.emplace(now_ + delay, std::move(task));
}

void ManualTimers::advance(std::chrono::milliseconds by) {
  std::unique_lock lock(mutex_);
  const auto target = now_ + by;
  while (!due_.empty() && due_.begin()->first <= target) {
    auto node = due_.extract(due_.begin());
    // From 0, advance(20) runs a task due at 10 with now_ at 10; if that adds one 5 ms later, it
    // runs at 15 in the same call.
    now_ = node.key();
    // A task may schedule further tasks; run it without the lock.
    lock.unlock();
    node.mapped()();
    lock.lock();
  }
  now_ = target;
}

std::size_t ManualTimers::pending() const {
  std::lock_guard lock(mutex_);
  return due_.size();
}

}  // namespace qm::platform
