/*
 * Supplies the two time sources behind the clock interface: wall time in milliseconds and steady
 * time.
 */
#include "qm/quota/clock.h"

#include "qm/core/util/clock.h"

namespace qm::quota {

std::int64_t SystemClock::wall_ms() const {
  return qm::now_ms();
}

std::chrono::steady_clock::time_point SystemClock::monotonic() const {
  return std::chrono::steady_clock::now();
}

}  // namespace qm::quota
