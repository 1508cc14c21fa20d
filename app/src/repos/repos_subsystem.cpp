/*
 * Builds the repository services around one hub, registers them for lookup by type and starts the
 * fetch and pull workers on a given thread set.
 */
#include "qm/app/repos/repos_subsystem.h"

#include "qm/app/shell/worker_kit.h"

namespace qm::app {

ReposSubsystem::ReposSubsystem(ReposSubsystemDeps deps)
    : services_(RepoDeps{.state = deps.state,
                         .hub = hub_,
                         .events = deps.events,
                         .notifier = deps.notifier,
                         .states = deps.states,
                         .dialogs = deps.dialogs,
                         .log = deps.log,
                         .home = std::move(deps.home),
                         .hosting = std::move(deps.hosting)}),
      worker_log_(deps.worker_log) {
  StateRegistry& states = deps.states;
  // Both entries lead to the same hub, once under each type.
  states.manage<RepoHub>(hub_);
  states.manage<RepoSignals>(hub_);
  states.manage<RepoServices>(services_);
  states.manage<RepoTrayFeed>(services_);
}

Result<void, shell::ThreadStartError> ReposSubsystem::start(shell::ThreadSet& threads) {
  // The fetch worker starts first, and an error there returns before the pull worker is tried.
  // Each worker gets its own waker from the hub and a pass over the same services.
  QM_TRY(shell::start_worker(threads, kRepoFetchWorker, hub_.waker(RepoThread::kFetch),
                             std::make_shared<RepoFetchPass>(services_), worker_log_));
  return shell::start_worker(threads, kRepoPullWorker, hub_.waker(RepoThread::kPull),
                             std::make_shared<RepoPullPass>(services_), worker_log_);
}

}  // namespace qm::app
