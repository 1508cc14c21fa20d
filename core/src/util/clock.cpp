/*
 * Reads the wall clock in milliseconds since the epoch and the steady clock, and hands out one
 * shared SystemClock.
 */
#include "qm/core/util/clock.h"

namespace qm {

std::int64_t now_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  // A wall clock set before the epoch reads as 0, never as a negative time.
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

std::int64_t SystemClock::wall_ms() const {
  return now_ms();
}

std::chrono::steady_clock::time_point SystemClock::monotonic() const {
  return std::chrono::steady_clock::now();
}

const Clock& system_clock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace qm
