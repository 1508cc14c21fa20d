// gitops/process_run.h — running a started child to its end: both output pipes drained while it
// runs, its exit seen when it happens (polled with a short back-off where the kernel gives no
// pidfd), killed at its time limit or on cancellation.
#pragma once

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>

#include "qm/core/result.h"
#include "qm/gitops/process.h"

namespace qm::gitops {

struct RunLimits {
  // No limit when absent.
  std::optional<std::chrono::milliseconds> timeout;
  // How long output is still collected after the exit was seen (a grandchild may hold a pipe).
  std::chrono::milliseconds collect = std::chrono::milliseconds(500);
  // A stop request kills the child.
  std::stop_token stop;
  // Written to the child's standard input (which must be a pipe), then the pipe is closed.
  std::optional<std::string_view> input;
};

struct RunOutput {
  ExitStatus status;
  std::string out;  // raw bytes of standard output
  std::string err;  // raw bytes of standard error
};

// Why a run did not produce an exit status.
struct RunFailure {
  enum class Kind { kTimedOut, kCancelled, kIo };
  Kind kind;
  std::error_code error;  // for kIo: the failed query or write
};

// Drains the child's pipes until it exits and its pipes close (or the collection window ends),
// and returns its status and output. On time-out or cancellation the child (and its process
// group) is killed and reaped; what it had written is dropped.
Result<RunOutput, RunFailure> run_to_end(Child& child, const RunLimits& limits);

// Spawns the request and runs it to its end. A spawn failure is a kIo failure.
Result<RunOutput, RunFailure> run_program(SpawnRequest request, const RunLimits& limits);

}  // namespace qm::gitops
