// app/hubs/tray_signals.h — what the vault commands ask of the tray.
#pragma once

namespace qm::app {

// Implemented by the tray; registered as this interface type.
class TraySignals {
 public:
  virtual ~TraySignals() = default;
  // Rebuilds the tray icon, tooltip and menu from the current state. Callable from any thread
  // while the caller holds neither the vault nor the settings mutex; returns quickly.
  virtual void refresh() = 0;
};

}  // namespace qm::app
