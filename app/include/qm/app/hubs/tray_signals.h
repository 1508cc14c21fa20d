// app/hubs/tray_signals.h — what the vault commands ask of the tray.
#pragma once

#include "qm/app/hubs/vault_change.h"

namespace qm::app {

// Implemented by the tray; registered as this interface type.
class TraySignals {
 public:
  virtual ~TraySignals() = default;
  // Rebuilds the tray icon, tooltip and menu from the current state. Callable from any thread
  // while the caller holds neither the vault nor the settings mutex; returns quickly.
  virtual void refresh() = 0;
};

// A change refreshes the tray.
inline void on_vault_change(TraySignals& tray, ChangeFacts&) {
  tray.refresh();
}

}  // namespace qm::app
