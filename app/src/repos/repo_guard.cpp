#include "qm/app/repos/repo_guard.h"

namespace qm::app {

GuardOutcome take_repo_guard(const std::function<RepoAttempt()>& attempt, bool background,
                             shell::SteadyClock& clock, shell::Sleeper& sleeper) {
  const auto deadline = clock.now() + kRepoGuardDeadline;
  for (;;) {
    switch (attempt()) {
      case RepoAttempt::kTaken:
        return GuardOutcome::kTaken;
      case RepoAttempt::kYield:
        return GuardOutcome::kSkipped;
      case RepoAttempt::kBusy:
        break;
    }
    if (background || clock.now() >= deadline)
      return GuardOutcome::kBusy;
    sleeper.sleep(kRepoGuardPoll);
  }
}

}  // namespace qm::app
