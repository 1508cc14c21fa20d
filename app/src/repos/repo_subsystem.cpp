/*
 * Builds the repository services around one hub, registers both for lookup by type and starts the
 * fetch worker.
 */
#include "qm/app/repos/repo_subsystem.h"

namespace qm::app {
RepoSubsystem::RepoSubsystem(RepoSubsystemDeps deps)
    : services_(RepoDeps{.state = deps.state,
                         .hub = hub_,
                         .events = deps.events,
                         .notifier = deps.notifier,
                         .hubs = deps.states,
                         .dialogs = deps.dialogs,
                         .log = deps.log,
                         .home = std::move(deps.home),
                         .hosting = std::move(deps.hosting)}) {
  StateRegistry& states = deps.states;
  // The one hub object is registered under two types, so users of RepoHub and RepoSignals reach
  // the same state.
  states.manage<RepoHub>(hub_);
  states.manage<RepoSignals>(hub_);
  states.manage<RepoServices>(services_);
  states.manage<shell::RepoTrayFeed>(services_);
}

Result<void, std::string> RepoSubsystem::start_fetch_worker(shell::LogSink& log) {
  auto waker = shell::start_repo_fetch_worker(std::make_shared<RepoFetchPass>(services_), log);
  if (!waker.ok())
    return fail(std::move(waker).error());
  // The hub gets the waker after a successful start; a failed one has returned above with its
  // error.
  hub_.set_fetch_waker(std::move(waker).value());
  return {};
}

}  // namespace qm::app
