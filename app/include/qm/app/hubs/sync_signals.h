// app/hubs/sync_signals.h — what the vault commands ask of the sync worker, and what the tray
// reads from and asks of the account connection.
#pragma once

#include "qm/app/hubs/vault_change.h"

namespace qm::app {

// Implemented by the sync worker's handle; registered as this interface type. Both calls only
// send a signal to the "sync" thread and return at once.
class SyncSignals {
 public:
  virtual ~SyncSignals() = default;
  // Items changed locally; the sync thread debounces these signals before it pushes.
  virtual void local_change() = 0;
  // The vault's identity or lock state may have changed: sync now.
  virtual void sync_now() = 0;
  // The device's account or its token changed: retire the realtime connection, open a new one
  // with the current session, then sync.
  virtual void restart_realtime() = 0;
};

// A vault change asks for a sync now, an items change is a local change to push.
inline void on_vault_change(SyncSignals& sync, ChangeFacts& facts) {
  if (facts.vault_changed())
    sync.sync_now();
  else
    sync.local_change();
}

// The account connection.
class SyncTrayFeed {
 public:
  virtual ~SyncTrayFeed() = default;
  // True when the vault is connected to an account server and the device token is stored.
  virtual bool has_session() = 0;
  // Asks the sync thread for a pass; returns at once.
  virtual void request_sync() = 0;
};

}  // namespace qm::app
