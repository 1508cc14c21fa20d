// app/state/change_notifier.h — the one place where a change to the vault is announced, to the
// windows and to every background subsystem that depends on the vault, and the one routine that
// locks the vault.
//
// Start-up builds one notifier over AppState, the event sink and the state registry, and
// registers it (`registry.manage<ChangeNotifier>(notifier)`); commands take it as
// `StateParam<ChangeNotifier, "notifier">`.
#pragma once

#include <cstdint>

#include "qm/app/command/state_registry.h"
#include "qm/app/events/event_sink.h"
#include "qm/app/state/app_state.h"

namespace qm::app {

// The two announcements: the vault's existence, identity or lock state may have changed, or
// items were created, edited, moved to or from the trash, or purged.
enum class VaultChange : std::uint8_t { kVault, kItems };

class ChangeNotifier {
 public:
  // The hub interfaces (app/hubs/*_signals.h) are looked up in `hubs` at every announcement;
  // each one not registered is skipped. All three must outlive the notifier.
  ChangeNotifier(AppState& state, EventSink& events, const StateRegistry& hubs)
      : state_(state), events_(events), hubs_(hubs) {}

  // Announces the change, in this order: the event ("vault-changed" or "items-changed", null)
  // to every window; the tray refresh; the sync signal (sync now for kVault, a local change for
  // kItems); for kVault the repository fetch wake; the secret-file wake; the file area (for
  // kVault its lock handling unless the vault is open and unlocked, else the transfer wake);
  // the agent (for kVault the lock state, then the cache save, then "agent-changed" to every
  // window); the key-file wake; the quota monitor (woken while unlocked, else reset and its
  // tray count synced). Call it from any thread with the vault mutex released; it takes that
  // mutex only for the short lock-state reads and never fails.
  void notify_changed(VaultChange change);

  // Locks the vault: with a vault open and already locked nothing at all happens; otherwise the
  // vault (when open) drops its key and index, the web-app window is hidden and "vault-changed"
  // is announced, also when no vault exists. Never fails; callable from any thread.
  void lock_vault_now();

 private:
  bool vault_unlocked();

  AppState& state_;
  EventSink& events_;
  const StateRegistry& hubs_;
};

}  // namespace qm::app
