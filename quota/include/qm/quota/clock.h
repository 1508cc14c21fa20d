// quota/clock.h — the two clocks a reading uses: wall-clock time for stamps and expiry, the
// monotonic clock for the time budget. Passed in, so tests can move time by hand.
#pragma once

#include <chrono>
#include <cstdint>

namespace qm::quota {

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

}  // namespace qm::quota
