// app/hubs/repo_signals.h — what the vault commands ask of the repositories, and what the tray
// reads from and asks of them.
#pragma once

#include <cstdint>

#include "qm/app/hubs/vault_change.h"

namespace qm::app {

// Implemented by the repository hub; registered as this interface type.
class RepoSignals {
 public:
  virtual ~RepoSignals() = default;
  // Wakes the "repo-fetch" thread; does not wait for it.
  virtual void wake_fetch() = 0;
};

// A vault change wakes the fetcher; items changes do not concern it.
inline void on_vault_change(RepoSignals& repos, ChangeFacts& facts) {
  if (facts.vault_changed())
    repos.wake_fetch();
}

// The repositories: how many have new commits, and whether a batch is running.
class RepoTrayFeed {
 public:
  virtual ~RepoTrayFeed() = default;
  // The number of repositories with updates; takes the hub's own lock only.
  virtual std::uint64_t update_count() = 0;
  // True while a batch over the repositories (pull all, fetch all) is running.
  virtual bool is_busy() = 0;
  // Starts pulling every repository elsewhere and returns at once.
  virtual void pull_all_spawn() = 0;
};

}  // namespace qm::app
