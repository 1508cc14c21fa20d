/*
 * Holds the shared repo state behind locked(), wakes the fetch and pull loops, caches the git
 * version and tells the tray when its figures change.
 */
#include "qm/app/repos/repo_hub.h"

#include "qm/app/hubs/tray_signals.h"
#include "qm/gitops/git_runner.h"

namespace qm::app {

RepoHub::RepoHub(VersionProbe probe)
    : probe_(probe ? std::move(probe) : VersionProbe([] { return gitops::git_version(); })) {}

void RepoHub::wake_fetch() {
  fetch_waker_.wake();
}

void RepoHub::wake_pull() {
  pull_waker_.wake();
}

// The cached git version, hidden ids and last tray values stay as they are.
void RepoHub::reset() {
  locked([](RepoHubState& s) {
    s.states.clear();
    s.last_fetch_at.reset();
    s.empty_fetch_pass_at.reset();
  });
}

Result<std::string, gitops::GitError> RepoHub::git_version() {
  if (auto cached = locked([](RepoHubState& s) { return s.git_version; }))
    return *cached;
  // The probe runs outside the lock, so two early callers may both probe. Only a success is
  // cached; a failure is tried again on the next call.
  auto probed = probe_();
  if (!probed.ok())
    return fail(std::move(probed).error());
  locked([&](RepoHubState& s) { s.git_version = probed.value(); });
  return probed;
}

std::uint64_t RepoHub::update_count() {
  return locked([](RepoHubState& s) {
    std::uint64_t n = 0;
    // With repos behind by 2, 0 and 5 and the last one hidden, the count is 1.
    for (const auto& [id, state] : s.states)
      if (state.status && state.status->behind > 0 && !s.hidden_ids.contains(id))
        ++n;
    return n;
  });
}

bool RepoHub::is_busy() {
  return locked([](RepoHubState& s) { return s.foreground_runs != 0; });
}

void RepoHub::tray_sync(TraySignals* tray) {
  const std::uint64_t count = update_count();
  const bool busy = is_busy();
  const bool changed = locked([&](RepoHubState& s) {
    // An unset tray_busy counts as a change, so the first sync refreshes.
    const bool differs = !s.tray_busy || *s.tray_busy != busy || s.tray_updates != count;
    s.tray_updates = count;
    s.tray_busy = busy;
    return differs;
  });
  if (changed && tray != nullptr)
    tray->refresh();
}

void RepoHub::set_hidden(std::set<std::string, std::less<>> ids) {
  locked([&](RepoHubState& s) { s.hidden_ids = std::move(ids); });
}

}  // namespace qm::app
