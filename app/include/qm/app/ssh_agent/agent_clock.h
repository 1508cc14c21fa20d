// app/ssh_agent/agent_clock.h — the agent's view of time: the program's clock (the monotonic time
// its waits are measured on, the wall time its records carry) with the one wait primitive every
// blocked request uses, so that tests can move time instead of waiting for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "qm/core/util/clock.h"

namespace qm::app {

// The program's clock, with the waits of the agent measured on it.
class AgentClock : public Clock {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  // Waits on `cv` with `lock` held until `done` holds or this clock reaches `deadline`; answers
  // done(). `done` is evaluated with the lock held.
  virtual bool wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                          Instant deadline, const std::function<bool()>& done) = 0;
  // Asks to be told whenever this clock moves by other means than real time passing (a test's
  // clock); the real clock never calls it. The listener must outlive the clock's use.
  virtual void on_moved(std::function<void()> listener) = 0;
};

// The system's steady and wall clocks.
class SystemAgentClock final : public AgentClock {
 public:
  Instant monotonic() const override { return system_clock().monotonic(); }
  std::int64_t wall_ms() const override { return system_clock().wall_ms(); }
  bool wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Instant deadline,
                  const std::function<bool()>& done) override {
    return cv.wait_until(lock, deadline, done);
  }
  void on_moved(std::function<void()>) override {}
};

}  // namespace qm::app
