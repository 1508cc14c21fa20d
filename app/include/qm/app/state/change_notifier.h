// app/state/change_notifier.h — the one place where a change to the vault is announced, to the
// windows and to every background subsystem that depends on the vault, and the one routine that
// locks the vault.
//
// Start-up builds one notifier over AppState, the event sink and the state registry, and
// registers it (`registry.manage<ChangeNotifier>(notifier)`); commands take it as
// `StateParam<ChangeNotifier, "notifier">`.
#pragma once

#include "qm/app/command/state_registry.h"
#include "qm/app/events/event_sink.h"
#include "qm/app/hubs/vault_change.h"
#include "qm/app/state/app_state.h"

namespace qm::app {

class ChangeNotifier {
 public:
  // The hubs are looked up in `states` at every announcement. All three must outlive the
  // notifier.
  ChangeNotifier(AppState& state, EventSink& events, const StateRegistry& states)
      : state_(state), events_(events), states_(states) {}

  // Announces the change: the event ("vault-changed" or "items-changed", null) to every window,
  // then each registered hub in turn, in this order: tray, sync, repositories, secret files,
  // files, SSH agent, SSH key files, quota (each hub's part is its `on_vault_change` in
  // app/hubs/). Call it from any thread with the vault mutex
  // released; it takes that mutex at most once, for the short lock-state read, and never fails.
  void notify_changed(VaultChange change);

  // Locks the vault: with a vault open and already locked nothing at all happens; otherwise the
  // vault (when open) drops its key and index, the clearing of a secret copy still waiting for
  // it runs now (platform::SecretClipboard::clear_on_lock, when one is registered), the web-app
  // window is hidden and "vault-changed" is announced, also when no vault exists. Never fails;
  // callable from any thread.
  void lock_vault_now();

 private:
  bool vault_unlocked();

  AppState& state_;
  EventSink& events_;
  const StateRegistry& states_;
};

}  // namespace qm::app
