/*
 * Repeats an attempt to take a repo guard, sleeping between busy answers, until it is taken,
 * yields or reaches the deadline.
 */
#include "qm/app/repos/repo_guard.h"

namespace qm::app {

GuardOutcome take_repo_guard(const std::function<RepoAttempt()>& attempt, bool background,
                             const Clock& clock, shell::Sleeper& sleeper) {
  const auto deadline = clock.monotonic() + kRepoGuardDeadline;
  for (;;) {
    switch (attempt()) {
      case RepoAttempt::kTaken:
        return GuardOutcome::kTaken;
      case RepoAttempt::kYield:
        return GuardOutcome::kSkipped;
      case RepoAttempt::kBusy:
        break;
    }
    // Tested after the attempt, so one try is certain; a background caller never sleeps.
    if (background || clock.monotonic() >= deadline)
      return GuardOutcome::kBusy;
    sleeper.sleep(kRepoGuardPoll);
  }
}

}  // namespace qm::app
