// app/shell/worker_kit.h — the long-running worker threads with a wake channel, knowing no area:
// an area declares its worker's facts (WorkerSpec) and its pass, and start_worker runs the
// wait-and-pass loop (worker_loops.h) on a thread of the program's ThreadSet, which stops and
// joins it at the end.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "qm/app/shell/log_sink.h"
#include "qm/app/shell/thread_error.h"
#include "qm/app/shell/thread_set.h"
#include "qm/app/shell/wake_channel.h"
#include "qm/core/result.h"

namespace qm::app::shell {

// The sending end of a worker's wake channel, held by the worker's hub from the moment the hub
// is built, before any thread runs. Copies share one channel; a wake asks for a pass now and
// never blocks. A wake that comes before the worker starts is kept: it ends the worker's first
// wait, so the first pass comes at once.
class Waker {
 public:
  // Over a channel of its own, which the worker started with this waker receives from.
  Waker() : channel_(std::make_shared<WakeChannel<Wake>>()) {}
  explicit Waker(std::shared_ptr<WakeChannel<Wake>> channel) : channel_(std::move(channel)) {}
  void wake() const { channel_->send(Wake{}); }
  // The receiving end: the worker's, and a test's that counts the wakes.
  const std::shared_ptr<WakeChannel<Wake>>& channel() const { return channel_; }

 private:
  std::shared_ptr<WakeChannel<Wake>> channel_;
};

// One pass of a worker; it handles and reports its own failures. Runs on the worker's thread.
class WorkerPass {
 public:
  virtual ~WorkerPass() = default;
  // Runs the pass and answers the longest wait before the next one (nullopt: until woken): as a
  // rule its worker's period, sooner when the pass wants to run again soon.
  virtual std::optional<std::chrono::milliseconds> run() = 0;
  // The program is ending: a pass that may run long returns early, leaving what it has not
  // reached for the next run of the program. Called from another thread, possibly during a
  // pass; never blocks.
  virtual void request_stop() {}
};

// The fixed facts of a worker, declared by its area.
struct WorkerSpec {
  ThreadName thread;
  // The wait before the first pass; nullopt: until woken.
  std::optional<std::chrono::milliseconds> first_wait;
  // The usual wait between passes, which a pass that throws is followed by too; nullopt: until
  // woken.
  std::optional<std::chrono::milliseconds> period;
  // Whether wakes queued before a pass are folded into it; otherwise each gives a pass of its own.
  bool drain = true;
};

// Starts the worker's thread in `threads`, woken through `waker` (its hub's); the set's stop ends
// the worker's wait at once (wakes still queued are dropped) and asks a running pass to return
// early. Fails with the worker's thread and the system's reason. The pass is shared with the
// thread and lives as long as it does; `log` must outlive the set. A pass that throws is logged
// at Error and the worker waits its period.
Result<void, ThreadStartError> start_worker(ThreadSet& threads, const WorkerSpec& spec,
                                            const Waker& waker, std::shared_ptr<WorkerPass> pass,
                                            LogSink& log);

}  // namespace qm::app::shell
