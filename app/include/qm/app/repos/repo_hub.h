// app/repos/repo_hub.h — the shared state of the repositories: each repository's live state,
// the running batch and the counters that coordinate batches, the cached git version, what the
// tray was last shown, and the wakers of the "repo-fetch" thread and the tray's pull-all thread.
//
// Start-up makes one hub for the whole run and registers it as itself and as RepoSignals. Its
// two mutexes (state, wake) are never held together, never while the vault or settings mutex is
// held, and never while git runs or events are sent.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "qm/app/hubs/repo_signals.h"
#include "qm/app/repos/repo_state.h"
#include "qm/app/shell/worker_kit.h"
#include "qm/core/result.h"
#include "qm/gitops/git_error.h"

namespace qm::app {

class TraySignals;

// The hub's threads, each started over a waker of its own.
enum class RepoThread : std::uint8_t { kFetch, kPull };

// The fields behind the state mutex.
struct RepoHubState {
  // The end of the last fetch batch: what the repositories page reports.
  std::optional<std::int64_t> last_fetch_at;
  // When a due background tick last found nothing cloned to fetch. It spaces the ticks like a
  // fetch does but is no fetch, so the page does not report it as one.
  std::optional<std::int64_t> empty_fetch_pass_at;
  std::optional<std::string> git_version;
  std::uint64_t tray_updates = 0;
  std::optional<bool> tray_busy;
  std::optional<BatchProgress> batch;
  std::map<std::string, RepoState, std::less<>> states;
  std::set<std::string, std::less<>> hidden_ids;
  std::uint64_t foreground_runs = 0;
  std::uint64_t background_runs = 0;
  std::uint64_t batch_seq = 0;
  bool preempt_background = false;
};

class RepoHub final : public RepoSignals {
 public:
  using VersionProbe = std::function<Result<std::string, gitops::GitError>()>;

  // `probe` asks git for its version (gitops::git_version unless a test gives another).
  explicit RepoHub(VersionProbe probe = {});

  // Runs `f` on the fields under the state mutex and answers its value.
  template <class F>
  auto locked(F&& f) {
    std::lock_guard lock(state_mutex_);
    return std::forward<F>(f)(state_);
  }

  // The sending end of the thread's channel, which the thread is started with.
  const shell::Waker& waker(RepoThread thread) const {
    return thread == RepoThread::kFetch ? fetch_waker_ : pull_waker_;
  }
  // One wake message for the "repo-fetch" thread; never blocks.
  void wake_fetch() override;
  // One wake message for the pull-all thread; never blocks.
  void wake_pull();

  // After an account switch or the local wipe: no repository states, no last fetch time. The
  // hidden set, the git version, the batch counters and the tray cache stay.
  void reset();

  // The cached git version, else one probe (without the mutex held), kept on success.
  Result<std::string, gitops::GitError> git_version();

  // The repositories with status whose behind count is above 0, hidden ones left out.
  std::uint64_t update_count();
  // Whether a batch the user started runs.
  bool is_busy();
  // Refreshes the tray when the count or the busy flag changed since the last sync, and at the
  // first sync; `tray` may be absent.
  void tray_sync(TraySignals* tray);

  // Replaces the ids of the repositories hidden on this device.
  void set_hidden(std::set<std::string, std::less<>> ids);

 private:
  VersionProbe probe_;
  std::mutex state_mutex_;
  RepoHubState state_;
  shell::Waker fetch_waker_;
  shell::Waker pull_waker_;
};

}  // namespace qm::app
