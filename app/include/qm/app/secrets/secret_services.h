// app/secrets/secret_services.h — what the secret-file commands and the "repo-secrets" pass
// reach: the shared state, the hub, the windows' events, the change notifier, the tray and the
// wall clock. Start-up makes one and registers it.
#pragma once

#include <cstdint>
#include <functional>

#include "qm/app/command/state_registry.h"
#include "qm/app/events/event_sink.h"
#include "qm/app/secrets/secret_file_access.h"
#include "qm/app/secrets/secret_hub.h"
#include "qm/app/state/app_state.h"
#include "qm/app/state/change_notifier.h"
#include "qm/core/util/clock.h"

namespace qm::app {

struct SecretDeps {
  AppState& state;
  SecretHub& hub;
  EventSink& events;
  ChangeNotifier& notifier;
  // Where the tray (TraySignals) is found when the pending count changes.
  const StateRegistry& states;
  // The wall time of the records; the state's clock unless a test gives another.
  const Clock* clock = nullptr;
  // Lets a test fail or disturb a write between its temporary file and the rename.
  SecretWriteFault write_fault = {};
};

class SecretServices {
 public:
  explicit SecretServices(SecretDeps deps);

  AppState& state() { return deps_.state; }
  SecretHub& hub() { return deps_.hub; }
  EventSink& events() { return deps_.events; }
  ChangeNotifier& notifier() { return deps_.notifier; }
  // Milliseconds since the Unix epoch, by the services' clock.
  std::int64_t now_ms() const {
    return (deps_.clock ? *deps_.clock : deps_.state.clock()).wall_ms();
  }
  const SecretWriteFault& write_fault() const { return deps_.write_fault; }

  // Rebuilds the tray, when one is registered.
  void tray_refresh();
  // "items-changed" through the change notifier (when `items`), then "secrets-changed".
  void announce(bool items);

 private:
  SecretDeps deps_;
};

}  // namespace qm::app
