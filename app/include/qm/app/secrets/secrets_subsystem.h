// app/secrets/secrets_subsystem.h — the repository secret files as start-up wires them: the hub
// and the services of the commands, registered as SecretHub, SecretServices, SecretFileSignals
// (the change notifier, the repositories, sync) and the tray's SecretTrayFeed, and the
// "repo-secrets" thread.
#pragma once

#include <string>

#include "qm/app/secrets/secret_services.h"
#include "qm/app/shell/log_sink.h"
#include "qm/app/shell/subsystem.h"
#include "qm/core/result.h"
#include "qm/core/util/clock.h"

namespace qm::app {

// SecretDeps without the hub, which the subsystem owns.
struct SecretsSubsystemDeps {
  AppState& state;
  EventSink& events;
  ChangeNotifier& notifier;
  // Where a pass of the "repo-secrets" thread that throws is logged; outlives the thread set.
  shell::LogSink& worker_log;
  StateRegistry& states;
  const Clock* clock = nullptr;
  SecretWriteFault write_fault = {};
};

class SecretsSubsystem final : public shell::Subsystem {
 public:
  // Registers SecretHub, SecretFileSignals, SecretTrayFeed and SecretServices.
  explicit SecretsSubsystem(SecretsSubsystemDeps deps);
  SecretsSubsystem(const SecretsSubsystem&) = delete;
  SecretsSubsystem& operator=(const SecretsSubsystem&) = delete;

  // Starts the "repo-secrets" thread over the hub's waker; wakes that came before give its first
  // pass.
  Result<void, shell::ThreadStartError> start(shell::ThreadSet& threads) override;

  SecretHub& hub() { return hub_; }
  SecretServices& services() { return services_; }

 private:
  SecretHub hub_;
  SecretServices services_;
  shell::LogSink& worker_log_;
};

}  // namespace qm::app
