// app/hubs/repo_signals.h — what the vault commands ask of the repositories.
#pragma once

namespace qm::app {

// Implemented by the repository hub; registered as this interface type.
class RepoSignals {
 public:
  virtual ~RepoSignals() = default;
  // Wakes the "repo-fetch" thread; does not wait for it.
  virtual void wake_fetch() = 0;
};

}  // namespace qm::app
