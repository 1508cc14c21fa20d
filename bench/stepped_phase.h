// bench/stepped_phase.h — a phase of a benchmark's work (a push, a pull) taken a step at a time,
// so that the phases of two vaults can run by turns through the same stretch of time.
#pragma once

#include <string>
#include <utility>

#include "qm/core/result.h"

namespace qm::bench {

// The time a sync's push and pull took so far, on the wall clock and in processor time.
struct PhaseTimes {
  double push_s = 0;
  double push_cpu_s = 0;
  double pull_s = 0;
  double pull_cpu_s = 0;
};

// Whether a phase has steps left.
enum class Progress { kMore, kDone };

// Calls `step` (answering Result<Progress, std::string>) until it answers kDone; fails with the
// error of the step that failed.
template <class Step>
Result<void, std::string> run_to_end(Step&& step) {
  for (;;) {
    auto progress = step();
    if (!progress.ok())
      return std::move(progress).error();
    if (*progress == Progress::kDone)
      return {};
  }
}

}  // namespace qm::bench
