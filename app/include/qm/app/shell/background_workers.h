// app/shell/background_workers.h — the long-running worker threads with a wake channel: what
// each is called, how long it waits, and the small interfaces through which the owning
// subsystem plugs in its pass. The wait-and-pass loop itself is worker_loops.h; the threads
// belong to the program's ThreadSet, which stops and joins them at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "qm/app/shell/log_sink.h"
#include "qm/app/shell/thread_error.h"
#include "qm/app/shell/thread_set.h"
#include "qm/app/shell/wake_channel.h"
#include "qm/core/result.h"

namespace qm::app::shell {

// The sending end of a worker's wake channel, kept by the worker's hub for the life of the
// program. Copies share one channel; a wake asks for a pass now and never blocks.
class Waker {
 public:
  explicit Waker(std::shared_ptr<WakeChannel<Wake>> channel) : channel_(std::move(channel)) {}
  void wake() const { channel_->send(Wake{}); }

 private:
  std::shared_ptr<WakeChannel<Wake>> channel_;
};

// One pass of a worker; it handles and reports its own failures. Runs on the worker's thread.
class WorkerPass {
 public:
  virtual ~WorkerPass() = default;
  virtual void run() = 0;
  // The program is ending: a pass that may run long returns early, leaving what it has not
  // reached for the next run of the program. Called from another thread, possibly during a
  // pass; never blocks.
  virtual void request_stop() {}
};

// The secret-file watcher's pass: answers true when it wants to run again soon (3 s).
class SecretFilesPass {
 public:
  virtual ~SecretFilesPass() = default;
  virtual bool run() = 0;
};

// The updater's pass: a check runs only when one is due; the automatic update then runs on
// the asynchronous runtime and `run_auto_task` returns when it has completed.
class UpdaterPass {
 public:
  virtual ~UpdaterPass() = default;
  virtual bool check_due() = 0;
  virtual void run_auto_task() = 0;
};

enum class Worker : std::uint8_t {
  kRepoFetch,
  kSecretFiles,
  kFiles,
  kQuota,
  kUpdater,
  kSshFiles,
  kRepoPull,
};

struct WorkerInfo {
  ProgramThread thread;                                 // its name and failure text
  std::optional<std::chrono::milliseconds> first_wait;  // nullopt: until woken
  bool drain;  // whether wakes queued before a pass are folded into it
};

// The fixed facts of a worker.
const WorkerInfo& worker_info(Worker worker);

// Each starts its worker thread in `threads` and returns the waker for the hub; the set's
// stop ends the worker's wait at once (wakes still queued are dropped) and asks a running pass
// to return early. Fails with the worker's thread and the system's reason. The pass is shared
// with the thread and lives as long as it does; `log` must outlive the set. A pass that throws
// is logged at Error and the worker goes on with its usual wait.
using WorkerStart = Result<Waker, ThreadStartError>;
WorkerStart start_files_worker(ThreadSet& threads, std::shared_ptr<WorkerPass> pass, LogSink& log);
WorkerStart start_quota_worker(ThreadSet& threads, std::shared_ptr<WorkerPass> pass, LogSink& log);
WorkerStart start_repo_fetch_worker(ThreadSet& threads, std::shared_ptr<WorkerPass> tick,
                                    LogSink& log);
WorkerStart start_secret_worker(ThreadSet& threads, std::shared_ptr<SecretFilesPass> pass,
                                LogSink& log);
WorkerStart start_updater_worker(ThreadSet& threads, std::shared_ptr<UpdaterPass> pass,
                                 LogSink& log);
// The tray's pull-all: waits until woken; wakes during a pull fold into one more.
WorkerStart start_repo_pull_worker(ThreadSet& threads, std::shared_ptr<WorkerPass> pass,
                                   LogSink& log);

// The pass closures the loops run, exposed so that tests drive them over scripted wakes:
// each returns the next wait of its worker.
std::optional<std::chrono::milliseconds> secret_pass_step(SecretFilesPass& pass);
std::optional<std::chrono::milliseconds> updater_pass_step(UpdaterPass& pass);

}  // namespace qm::app::shell
