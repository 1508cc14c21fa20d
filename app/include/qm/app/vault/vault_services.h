// app/vault/vault_services.h — the platform services and hubs the vault commands reach,
// registered once at start-up beside AppState (`registry.manage<VaultServices>(services)`) and
// taken in a command row as `StateParam<VaultServices, "services">`.
#pragma once

#include "qm/app/command/runtime.h"
#include "qm/app/command/state_registry.h"
#include "qm/app/events/event_sink.h"
#include "qm/app/hubs/account_server.h"
#include "qm/app/hubs/command_log.h"
#include "qm/app/state/change_notifier.h"
#include "qm/platform/biometric_key.h"
#include "qm/platform/keystore.h"
#include "qm/platform/secret_clipboard.h"

namespace qm::app {

// Every member must outlive every call.
struct VaultServices {
  platform::Keystore& keystore;
  platform::BiometricKeys& biometric;
  platform::SecretClipboard& clipboard;
  ChangeNotifier& notifier;
  // For the one event sent without the notifier's fan-out (the re-enrolment's "vault-changed").
  EventSink& events;
  // Runs the detached biometric re-enrolment after a password unlock.
  Runtime& runtime;
  AccountServer& account_server;
  CommandLog& log;
  // The hub interfaces (app/hubs/*_signals.h) that some commands wake when registered.
  const StateRegistry& states;
};

}  // namespace qm::app
