/*
 * Keeps guarded operations on one repository from overlapping. RepoRunMarks holds a mark per
 * repository under a mutex, and take_repo_guard polls try_take until it gets the mark, is told to
 * yield or gives up. A kTaken outcome must be paired with release, or the repository stays busy.
 */
#include "qm/app/shell/repo_guard.h"

namespace qm::app::shell {

RepoRunMarks::Attempt RepoRunMarks::try_take(std::string_view repo_id, std::string_view operation,
                                             bool background) {
  std::lock_guard lock(mutex_);
  // The flag turns background attempts away even from a free repository; marks already taken stay.
  if (background && yield_)
    return Attempt::kYield;
  auto it = running_.find(repo_id);
  if (it != running_.end() && !it->second.empty())
    return Attempt::kBusy;
  running_.insert_or_assign(std::string(repo_id), std::string(operation));
  return Attempt::kTaken;
}

// The holder is not checked, so a caller that did not get the mark must not call this: it would
// end another operation's claim.
void RepoRunMarks::release(std::string_view repo_id) {
  std::lock_guard lock(mutex_);
  if (auto it = running_.find(repo_id); it != running_.end())
    running_.erase(it);
}

std::string RepoRunMarks::running(std::string_view repo_id) const {
  std::lock_guard lock(mutex_);
  auto it = running_.find(repo_id);
  return it == running_.end() ? std::string() : it->second;
}

void RepoRunMarks::set_yield(bool yield) {
  std::lock_guard lock(mutex_);
  yield_ = yield;
}

GuardOutcome take_repo_guard(RepoRunMarks& marks, std::string_view repo_id,
                             std::string_view operation, bool background, SteadyClock& clock,
                             Sleeper& sleeper) {
  const auto deadline = clock.now() + kRepoGuardDeadline;
  for (;;) {
    switch (marks.try_take(repo_id, operation, background)) {
      case RepoRunMarks::Attempt::kTaken:
        return GuardOutcome::kTaken;
      case RepoRunMarks::Attempt::kYield:
        return GuardOutcome::kSkipped;
      case RepoRunMarks::Attempt::kBusy:
        break;
    }
    // Background work gets one attempt and no wait. The deadline is tested after an attempt, so a
    // mark freed during the last sleep can still be taken.
    if (background || clock.now() >= deadline)
      return GuardOutcome::kBusy;
    sleeper.sleep(kRepoGuardPoll);
  }
}

}  // namespace qm::app::shell
