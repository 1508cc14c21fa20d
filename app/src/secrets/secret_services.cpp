/*
 * Holds what the secret code depends on and passes its change notices on.
 */
#include "qm/app/secrets/secret_services.h"

#include "qm/app/events/events.h"
#include "qm/app/hubs/tray_signals.h"
#include "qm/core/util/clock.h"

namespace qm::app {

SecretServices::SecretServices(SecretDeps deps) : deps_(std::move(deps)) {}

// Does nothing while no TraySignals is registered.
void SecretServices::tray_refresh() {
  if (auto* tray = deps_.states.find<TraySignals>())
    tray->refresh();
}

// The vault notice is sent only for stored items, the secrets event on each call.
void SecretServices::announce(bool items) {
  if (items)
    deps_.notifier.notify_changed(VaultChange::kItems);
  emit_change(deps_.events, ChangeEvent::kSecretsChanged);
}

}  // namespace qm::app
