// app/shell/repo_guard.h — the per-repository guard: at most one git operation runs on a
// repository at a time, across every batch and the background fetches.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "qm/app/shell/sleeper.h"

namespace qm::app::shell {

// The failure of an item whose repository stayed busy.
inline constexpr std::string_view kRepoBusy = "已有其他操作在处理这个仓库";
inline constexpr std::chrono::milliseconds kRepoGuardPoll{200};
inline constexpr std::chrono::milliseconds kRepoGuardDeadline{60'000};

// The running marks of the repository hub, under its own mutex, plus the yield flag that a
// foreground batch raises so that background batches step aside.
class RepoRunMarks {
 public:
  enum class Attempt : std::uint8_t { kTaken, kYield, kBusy };

  // One attempt: kYield when `background` and the yield flag is set; kBusy when an operation
  // runs on the repository; otherwise marks `operation` as running on it and answers kTaken.
  Attempt try_take(std::string_view repo_id, std::string_view operation, bool background);
  // Clears the repository's running mark.
  void release(std::string_view repo_id);
  // The operation running on the repository, or empty.
  std::string running(std::string_view repo_id) const;

  void set_yield(bool yield);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> running_;
  bool yield_ = false;
};

enum class GuardOutcome : std::uint8_t {
  kTaken,    // run git, then release
  kSkipped,  // a foreground batch started: the background item ends without git
  kBusy,     // ends with kRepoBusy
};

// Takes the guard for one batch item. A background batch gives up at once when the repository
// is busy; a foreground batch tries again every 200 ms until 60 s have passed since the first
// attempt. No lock is held while it sleeps.
GuardOutcome take_repo_guard(RepoRunMarks& marks, std::string_view repo_id,
                             std::string_view operation, bool background, SteadyClock& clock,
                             Sleeper& sleeper);

}  // namespace qm::app::shell
