// app/hubs/repo_signals.h — what the vault commands ask of the repositories.
#pragma once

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

}  // namespace qm::app
