// core/util/clock.h — the two clocks the program reads: wall-clock time as stored and sent
// (milliseconds since the Unix epoch), and the monotonic clock for time-outs and budgets. Code
// that reads the time is handed a Clock, so that tests can move time by hand.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace qm {

// The current wall-clock time in milliseconds since the Unix epoch; 0 before 1970.
std::int64_t now_ms();

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since the Unix epoch; 0 when the clock lies before the epoch.
  virtual std::int64_t wall_ms() const = 0;
  // A monotonic instant; only differences between two of them mean anything.
  virtual std::chrono::steady_clock::time_point monotonic() const = 0;
};

// The system's clocks.
class SystemClock final : public Clock {
 public:
  std::int64_t wall_ms() const override;
  std::chrono::steady_clock::time_point monotonic() const override;
};

// The system's clocks, for whoever is handed no other. Holds no state.
const Clock& system_clock();

// A clock that moves only when told, for tests and benchmarks. Safe to read from any thread.
class ManualClock : public Clock {
 public:
  // Starts at the given wall-clock time; each wall-clock reading then moves the time on by
  // `step_ms` (0: never), for code that must see distinct times.
  explicit ManualClock(std::int64_t wall_ms, std::int64_t step_ms = 0)
      : wall_(wall_ms), step_(step_ms) {}

  std::int64_t wall_ms() const override { return wall_.fetch_add(step_); }
  std::chrono::steady_clock::time_point monotonic() const override {
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(mono_.load()));
  }

  void set_wall(std::int64_t ms) { wall_ = ms; }
  // Moves both clocks.
  void advance(std::chrono::milliseconds by) {
    wall_ += by.count();
    mono_ += by.count();
  }

 private:
  mutable std::atomic<std::int64_t> wall_;
  std::atomic<std::int64_t> mono_{0};
  const std::int64_t step_;
};

}  // namespace qm
