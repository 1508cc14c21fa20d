// app/hubs/quota_signals.h — what the vault commands ask of the quota monitor.
#pragma once

namespace qm::app {

// Implemented by the quota hub; registered as this interface type.
class QuotaSignals {
 public:
  virtual ~QuotaSignals() = default;
  // Wakes the "quota" thread; does not wait for it.
  virtual void wake() = 0;
  // Clears the per-entry state and asks for everything to be refreshed at the next pass.
  virtual void reset() = 0;
  // Stores the current low count and refreshes the tray when it changed.
  virtual void tray_sync() = 0;
};

}  // namespace qm::app
