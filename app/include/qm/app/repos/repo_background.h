// app/repos/repo_background.h — the batches that need no window: the "repo-fetch" thread's
// tick, which fetches every cloned repository each repo_fetch_minutes, and the tray's pull-all,
// which runs on a thread of its own when the tray asks for it.
// Neither reports a failure to the user; the batches' own events and the tray show the rest.
#pragma once

#include "qm/app/repos/repo_services.h"
#include "qm/app/shell/worker_kit.h"
#include "qm/app/shell/worker_loops.h"

namespace qm::app {

// One tick: nothing while the setting is 0, while any batch runs, or before the interval has
// passed since the last fetch batch ended; nothing when git cannot run or the records cannot
// be read (a locked vault). Otherwise fetches every cloned repository not hidden here as a
// background batch, or, with none, only notes the time so the next try waits an interval.
void repo_background_fetch_tick(RepoServices& repos);

// Pulls every cloned repository with auto_pull that is not hidden, as a batch of the user's.
void repo_pull_all(RepoServices& repos);

// The "repo-fetch" thread: a tick every minute and on every wake, each wake a tick of its own.
inline constexpr shell::WorkerSpec kRepoFetchWorker{.thread = {"repo-fetch", "启动仓库后台线程"},
                                                    .first_wait = shell::kWorkerPeriod,
                                                    .period = shell::kWorkerPeriod,
                                                    .drain = false};
// The tray's pull-all thread, unnamed: a pull only when woken; wakes during a pull fold into one
// more.
inline constexpr shell::WorkerSpec kRepoPullWorker{
    .thread = {"", "启动全部 Pull"}, .first_wait = std::nullopt, .period = std::nullopt};

// The "repo-fetch" thread's pass.
class RepoFetchPass final : public shell::WorkerPass {
 public:
  explicit RepoFetchPass(RepoServices& repos) : repos_(repos) {}
  std::optional<std::chrono::milliseconds> run() override {
    repo_background_fetch_tick(repos_);
    return kRepoFetchWorker.period;
  }

 private:
  RepoServices& repos_;
};

// The pull-all thread's pass.
class RepoPullPass final : public shell::WorkerPass {
 public:
  explicit RepoPullPass(RepoServices& repos) : repos_(repos) {}
  std::optional<std::chrono::milliseconds> run() override {
    repo_pull_all(repos_);
    return kRepoPullWorker.period;
  }

 private:
  RepoServices& repos_;
};

}  // namespace qm::app
