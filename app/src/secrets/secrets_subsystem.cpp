/*
 * Wires the secrets feature together: the constructor builds the services from the shared
 * dependencies and this object's own hub and enters both in the state registry, and start runs the
 * secret pass over those services on a worker thread.
 */
#include "qm/app/secrets/secrets_subsystem.h"

#include <memory>

#include "qm/app/secrets/secret_pass.h"
#include "qm/app/shell/worker_kit.h"

namespace qm::app {

SecretsSubsystem::SecretsSubsystem(SecretsSubsystemDeps deps)
    : services_(SecretDeps{.state = deps.state,
                           .hub = hub_,
                           .events = deps.events,
                           .notifier = deps.notifier,
                           .states = deps.states,
                           .clock = deps.clock,
                           .write_fault = std::move(deps.write_fault)}),
      worker_log_(deps.worker_log) {
  // One hub is entered under three types, so code that needs one role can look it up without
  // knowing SecretHub.
  deps.states.manage<SecretHub>(hub_);
  deps.states.manage<SecretFileSignals>(hub_);
  deps.states.manage<SecretTrayFeed>(hub_);
  deps.states.manage<SecretServices>(services_);
}

Result<void, shell::ThreadStartError> SecretsSubsystem::start(shell::ThreadSet& threads) {
  return shell::start_worker(threads, kSecretWorker, hub_.waker(),
                             std::make_shared<SecretPass>(services_), worker_log_);
}

}  // namespace qm::app
