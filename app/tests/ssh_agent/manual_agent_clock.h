// app/tests/ssh_agent/manual_agent_clock.h — an agent clock that moves only when the test moves it,
// and tells how many requests are blocked in a wait on it, so that tests wait for conditions and
// never for time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "qm/app/ssh_agent/agent_clock.h"

namespace qm::app::testing {

class ManualAgentClock final : public AgentClock {
 public:
  Instant monotonic() const override {
    std::lock_guard lock(mutex_);
    return Instant{} + std::chrono::hours(1) + offset_;
  }
  std::int64_t wall_ms() const override {
    std::lock_guard lock(mutex_);
    return 1'700'000'000'000 +
           std::chrono::duration_cast<std::chrono::milliseconds>(offset_).count();
  }
  bool wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Instant deadline,
                  const std::function<bool()>& done) override {
    note_waiting(+1);
    cv.wait(lock, [&] { return done() || monotonic() >= deadline; });
    note_waiting(-1);
    return done();
  }
  void on_moved(std::function<void()> listener) override {
    std::lock_guard lock(mutex_);
    listeners_.push_back(std::move(listener));
  }

  void advance(std::chrono::milliseconds by) {
    std::vector<std::function<void()>> listeners;
    {
      std::lock_guard lock(mutex_);
      offset_ += by;
      listeners = listeners_;
    }
    for (auto& l : listeners)
      l();
  }
  // Blocks until exactly `n` waits are in progress.
  void await_waiting(int n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_ == n; });
  }

 private:
  void note_waiting(int delta) {
    std::lock_guard lock(mutex_);
    waiting_ += delta;
    changed_.notify_all();
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::chrono::milliseconds offset_{0};
  int waiting_ = 0;
  std::vector<std::function<void()>> listeners_;
};

}  // namespace qm::app::testing
