// app/repos/repo_guard.h — the per-repository guard: at most one git operation runs on a
// repository at a time, across every batch and the background fetches.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "qm/app/shell/sleeper.h"
#include "qm/core/util/clock.h"

namespace qm::app {

// The failure of an item whose repository stayed busy.
inline constexpr std::string_view kRepoBusy = "已有其他操作在处理这个仓库";
inline constexpr std::chrono::milliseconds kRepoGuardPoll{200};
inline constexpr std::chrono::milliseconds kRepoGuardDeadline{60'000};

// One try at a repository's running marker, made under the marker owner's lock: taken (the
// marker is now this batch's), yield (a background batch must step aside for a user's batch),
// or busy (another operation runs on the repository).
enum class RepoAttempt : std::uint8_t { kTaken, kYield, kBusy };

enum class GuardOutcome : std::uint8_t {
  kTaken,    // run git, then release
  kSkipped,  // a foreground batch started: the background item ends without git
  kBusy,     // ends with kRepoBusy
};

// Takes the guard for one batch item. A background batch gives up at once when the repository
// is busy; a foreground batch tries again every 200 ms until 60 s have passed since the first
// attempt. No lock is held while it sleeps.
GuardOutcome take_repo_guard(const std::function<RepoAttempt()>& attempt, bool background,
                             const Clock& clock, shell::Sleeper& sleeper);

}  // namespace qm::app
