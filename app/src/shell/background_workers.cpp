#include "qm/app/shell/background_workers.h"

#include <array>
#include <exception>
#include <functional>

#include "qm/app/shell/thread_spawn.h"
#include "qm/app/shell/worker_loops.h"

namespace qm::app::shell {
namespace {

using std::chrono::milliseconds;

constexpr std::array<WorkerInfo, 6> kWorkers = {{
    {"repo-fetch", "启动仓库后台线程", kWorkerPeriod, false},
    {"repo-secrets", "启动密档后台线程", kWorkerPeriod, true},
    {"files", "启动文件传输线程", kWorkerPeriod, true},
    {"quota", "启动余量后台线程", kWorkerPeriod, true},
    {"updater", "启动更新检查线程", kUpdaterFirstWait, true},
    {"", kSpawnFailed, std::nullopt, true},
}};

using PassStep = std::function<std::optional<milliseconds>()>;

// Runs the worker's loop on a new thread. A pass that throws does not end the worker: it is
// logged and the worker waits as after a plain pass.
Result<Waker, std::string> start_worker(Worker worker, PassStep step,
                                        std::optional<milliseconds> after_failure, LogSink& log) {
  const WorkerInfo& info = worker_info(worker);
  auto channel = std::make_shared<WakeChannel<Wake>>();
  auto body = [channel, info, step = std::move(step), after_failure, &log] {
    ChannelSource<Wake> source(*channel);
    const auto guarded = [&]() -> std::optional<milliseconds> {
      try {
        return step();
      } catch (const std::exception& e) {
        log.error(kTargetWorkers, std::string(info.thread_name) + " 后台任务失败：" + e.what());
      } catch (...) {
        log.error(kTargetWorkers, std::string(info.thread_name) + " 后台任务失败");
      }
      return after_failure;
    };
    run_pass_loop(source, {.first_wait = info.first_wait, .drain = info.drain, .pass = guarded});
  };
  auto started = spawn_detached(info.thread_name, std::move(body));
  if (!started.ok())
    return fail(spawn_failure_text(info.failure_lead, started.error()));
  return Waker(channel);
}

PassStep plain_step(std::shared_ptr<WorkerPass> pass, std::optional<milliseconds> next) {
  return [pass = std::move(pass), next] {
    pass->run();
    return next;
  };
}

}  // namespace

const WorkerInfo& worker_info(Worker worker) {
  return kWorkers[static_cast<std::size_t>(worker)];
}

std::optional<milliseconds> secret_pass_step(SecretFilesPass& pass) {
  return pass.run() ? kSecretRetryWait : kWorkerPeriod;
}

std::optional<milliseconds> updater_pass_step(UpdaterPass& pass) {
  // The long period starts after the first wake or time-out, whether a check ran or not.
  if (pass.check_due())
    pass.run_auto_task();
  return kUpdaterPeriod;
}

Result<Waker, std::string> start_files_worker(std::shared_ptr<WorkerPass> pass, LogSink& log) {
  return start_worker(Worker::kFiles, plain_step(std::move(pass), kWorkerPeriod), kWorkerPeriod,
                      log);
}

Result<Waker, std::string> start_quota_worker(std::shared_ptr<WorkerPass> pass, LogSink& log) {
  return start_worker(Worker::kQuota, plain_step(std::move(pass), kWorkerPeriod), kWorkerPeriod,
                      log);
}

Result<Waker, std::string> start_repo_fetch_worker(std::shared_ptr<WorkerPass> tick, LogSink& log) {
  return start_worker(Worker::kRepoFetch, plain_step(std::move(tick), kWorkerPeriod), kWorkerPeriod,
                      log);
}

Result<Waker, std::string> start_secret_worker(std::shared_ptr<SecretFilesPass> pass,
                                               LogSink& log) {
  return start_worker(
      Worker::kSecretFiles, [pass = std::move(pass)] { return secret_pass_step(*pass); },
      kWorkerPeriod, log);
}

Result<Waker, std::string> start_updater_worker(std::shared_ptr<UpdaterPass> pass, LogSink& log) {
  return start_worker(
      Worker::kUpdater, [pass = std::move(pass)] { return updater_pass_step(*pass); },
      kUpdaterPeriod, log);
}

Result<Waker, std::string> start_ssh_files_worker(std::shared_ptr<WorkerPass> pass, LogSink& log) {
  return start_worker(Worker::kSshFiles, plain_step(std::move(pass), std::nullopt), std::nullopt,
                      log);
}

}  // namespace qm::app::shell
