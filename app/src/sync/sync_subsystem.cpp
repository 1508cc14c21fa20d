/*
 * Builds the sync hub, registers it with the state registry and starts its threads on request.
 */
#include "qm/app/sync/sync_subsystem.h"

#include <utility>

namespace qm::app {

SyncSubsystem::SyncSubsystem(SyncSubsystemDeps deps)
    : hub_(SyncRoundDeps{.state = deps.state,
                         .keystore = deps.keystore,
                         .events = deps.events,
                         .states = deps.states,
                         .log = deps.worker_log},
           std::move(deps.realtime)) {
  // One hub is registered under three types, so code looking up SyncSignals reaches the same
  // object as code looking up SyncHub.
  deps.states.manage<SyncHub>(hub_);
  deps.states.manage<SyncSignals>(hub_);
  deps.states.manage<SyncTrayFeed>(hub_);
}

Result<void, shell::ThreadStartError> SyncSubsystem::start(shell::ThreadSet& threads) {
  return hub_.start(threads);
}

}  // namespace qm::app
