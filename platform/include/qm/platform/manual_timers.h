// platform/manual_timers.h — timers on a clock that only the test moves.
#pragma once

#include <chrono>
#include <map>
#include <mutex>

#include "qm/platform/timers.h"

namespace qm::platform {

class ManualTimers final : public Timers {
 public:
  void run_after(std::chrono::milliseconds delay, std::function<void()> task) override;

  // Moves the clock forward and runs, in due order, every task that has come due.
  void advance(std::chrono::milliseconds by);
  // How many tasks are waiting.
  std::size_t pending() const;

 private:
  mutable std::mutex mutex_;
  std::chrono::milliseconds now_{0};
  std::multimap<std::chrono::milliseconds, std::function<void()>> due_;
};

}  // namespace qm::platform
