// app/secrets/secret_subsystem.h — the repository secret files as the program, qm-invoke and the
// UI test host start them: the hub and the services of the commands, registered as SecretHub,
// SecretServices, SecretFileSignals (the change notifier, the repositories, sync) and the tray's
// SecretTrayFeed, and the "repo-secrets" thread.
#pragma once

#include <string>

#include "qm/app/secrets/secret_services.h"
#include "qm/app/shell/log_sink.h"
#include "qm/app/shell/thread_set.h"
#include "qm/core/result.h"
#include "qm/core/util/clock.h"

namespace qm::app {

// SecretDeps without the hub, which the subsystem owns.
struct SecretSubsystemDeps {
  AppState& state;
  EventSink& events;
  ChangeNotifier& notifier;
  const StateRegistry& states;
  const Clock* clock = nullptr;
  SecretWriteFault write_fault = {};
};

class SecretSubsystem {
 public:
  explicit SecretSubsystem(SecretSubsystemDeps deps);
  SecretSubsystem(const SecretSubsystem&) = delete;
  SecretSubsystem& operator=(const SecretSubsystem&) = delete;

  void manage(StateRegistry& states);
  // Starts the "repo-secrets" thread in `threads`, which stops and joins it at the end; fails
  // with that thread and the system's reason.
  Result<void, shell::ThreadStartError> start_thread(shell::ThreadSet& threads,
                                                     shell::LogSink& log);

  SecretHub& hub() { return hub_; }
  SecretServices& services() { return services_; }

 private:
  SecretHub hub_;
  SecretServices services_;
};

}  // namespace qm::app
