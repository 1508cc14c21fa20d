/*
 * Starts background workers, each a thread that waits, runs a pass and waits again. start_worker
 * joins a pass step, a wake channel and a row of kWorkers into a thread body and a stop function;
 * the public starters differ in the step they hand over and in the wait that follows a pass. The
 * returned Waker shares the channel with the thread.
 */
#include "qm/app/shell/background_workers.h"

#include <array>
#include <exception>
#include <functional>
#include <string>

#include "qm/app/shell/worker_loops.h"

namespace qm::app::shell {
namespace {

using std::chrono::milliseconds;

// worker_info indexes this table with the value of Worker, so the rows must stand in the order of
// that enum. Each row gives the thread, the first wait and the drain flag for run_pass_loop.
constexpr std::array<WorkerInfo, 7> kWorkers = {{
    {ProgramThread::kRepoFetch, kWorkerPeriod, false},
    {ProgramThread::kSecretFiles, kWorkerPeriod, true},
    {ProgramThread::kFiles, kWorkerPeriod, true},
    {ProgramThread::kQuota, kWorkerPeriod, true},
    {ProgramThread::kUpdater, kUpdaterFirstWait, true},
    {ProgramThread::kSshFiles, std::nullopt, true},
    {ProgramThread::kRepoPull, std::nullopt, true},
}};

using PassStep = std::function<std::optional<milliseconds>()>;

// Runs the worker's loop on a new thread of the set. A pass that throws does not end the
// worker: it is logged and the worker waits as after a plain pass.
WorkerStart start_worker(ThreadSet& threads, Worker worker, PassStep step,
                         std::optional<milliseconds> after_failure, LogSink& log,
                         std::function<void()> stop_pass = {}) {
  const WorkerInfo& info = worker_info(worker);
  auto channel = std::make_shared<WakeChannel<Wake>>();
  // The log is held by reference and must outlive the thread. The channel is shared and the
  // worker's row is copied, so neither depends on the locals of this call.
  auto body = [channel, info, step = std::move(step), after_failure, &log] {
    ChannelSource<Wake> source(*channel);
    const std::string name(program_thread_info(info.thread).name);
    const auto guarded = [&]() -> std::optional<milliseconds> {
      try {
        return step();
      } catch (const std::exception& e) {
        log.error(kTargetWorkers, name + " 后台任务失败：" + e.what());
      } catch (...) {
        log.error(kTargetWorkers, name + " 后台任务失败");
      }
      return after_failure;
    };
    run_pass_loop(source, {.first_wait = info.first_wait, .drain = info.drain, .pass = guarded});
  };
  // The channel is shut before the pass is told to stop, so a pass that obeys goes back to a
  // channel that is already shut.
  auto stop = [channel, stop_pass = std::move(stop_pass)] {
    channel->shut();
    if (stop_pass)
      stop_pass();
  };
  // If the thread does not start, the error returns here and no Waker is handed out.
  QM_TRY(threads.start(info.thread, std::move(body), std::move(stop)));
  return Waker(channel);
}

WorkerStart start_plain(ThreadSet& threads, Worker worker, std::shared_ptr<WorkerPass> pass,
                        std::optional<milliseconds> next, LogSink& log) {
  auto step = [pass, next] {
    pass->run();
    return next;
  };
  // The step and the stop function share one pass, so request_stop reaches the object that is
  // running.
  return start_worker(threads, worker, std::move(step), next, log,
                      [pass] { pass->request_stop(); });
}

}  // namespace

const WorkerInfo& worker_info(Worker worker) {
  return kWorkers[static_cast<std::size_t>(worker)];
}

// The result of run picks the next wait: true gives kSecretRetryWait, false the usual period. A
// throw gives the usual period too, through the after_failure value in start_secret_worker.
std::optional<milliseconds> secret_pass_step(SecretFilesPass& pass) {
  return pass.run() ? kSecretRetryWait : kWorkerPeriod;
}

std::optional<milliseconds> updater_pass_step(UpdaterPass& pass) {
  // The long period starts after the first wake or time-out, whether a check ran or not.
  if (pass.check_due())
    pass.run_auto_task();
  return kUpdaterPeriod;
}

WorkerStart start_files_worker(ThreadSet& threads, std::shared_ptr<WorkerPass> pass, LogSink& log) {
  return start_plain(threads, Worker::kFiles, std::move(pass), kWorkerPeriod, log);
}

WorkerStart start_quota_worker(ThreadSet& threads, std::shared_ptr<WorkerPass> pass, LogSink& log) {
  return start_plain(threads, Worker::kQuota, std::move(pass), kWorkerPeriod, log);
}

WorkerStart start_repo_fetch_worker(ThreadSet& threads, std::shared_ptr<WorkerPass> tick,
                                    LogSink& log) {
  return start_plain(threads, Worker::kRepoFetch, std::move(tick), kWorkerPeriod, log);
}

WorkerStart start_repo_pull_worker(ThreadSet& threads, std::shared_ptr<WorkerPass> pass,
                                   LogSink& log) {
  // With nullopt as the next wait, neither a finished nor a failed pass sets a time for another
  // one.
  return start_plain(threads, Worker::kRepoPull, std::move(pass), std::nullopt, log);
}

WorkerStart start_secret_worker(ThreadSet& threads, std::shared_ptr<SecretFilesPass> pass,
                                LogSink& log) {
  return start_worker(
      threads, Worker::kSecretFiles, [pass = std::move(pass)] { return secret_pass_step(*pass); },
      kWorkerPeriod, log);
}

WorkerStart start_updater_worker(ThreadSet& threads, std::shared_ptr<UpdaterPass> pass,
                                 LogSink& log) {
  return start_worker(
      threads, Worker::kUpdater, [pass = std::move(pass)] { return updater_pass_step(*pass); },
      kUpdaterPeriod, log);
}

}  // namespace qm::app::shell
