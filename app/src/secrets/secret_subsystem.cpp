/*
 * Ties the hub and the services together, registers them for lookup and starts the worker.
 */
#include "qm/app/secrets/secret_subsystem.h"

#include <memory>

#include "qm/app/secrets/secret_pass.h"

namespace qm::app {

SecretSubsystem::SecretSubsystem(SecretSubsystemDeps deps)
    : services_(SecretDeps{.state = deps.state,
                           .hub = hub_,
                           .events = deps.events,
                           .notifier = deps.notifier,
                           .states = deps.states,
                           .now_ms = std::move(deps.now_ms),
                           .write_fault = std::move(deps.write_fault)}) {}

// The hub is registered under three types, so each user can ask for just the side it needs.
void SecretSubsystem::manage(StateRegistry& states) {
  states.manage<SecretHub>(hub_);
  states.manage<SecretFileSignals>(hub_);
  states.manage<shell::SecretTrayFeed>(hub_);
  states.manage<SecretServices>(services_);
}

Result<void, shell::ThreadStartError> SecretSubsystem::start_thread(shell::ThreadSet& threads,
                                                                    shell::LogSink& log) {
  QM_TRY_ASSIGN(
      shell::Waker waker,
      shell::start_worker(threads, kSecretWorker, std::make_shared<SecretPass>(services_), log));
  // The waker comes from the started worker. If the start fails, the function has already returned
  // the error and the hub's waker is left as it was.
  hub_.set_waker(std::move(waker));
  return {};
}

}  // namespace qm::app
