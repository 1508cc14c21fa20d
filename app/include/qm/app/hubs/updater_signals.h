// app/hubs/updater_signals.h — what the settings commands ask of the updater.
#pragma once

namespace qm::app {

// Implemented by the update hub; registered as this interface type.
class UpdaterSignals {
 public:
  virtual ~UpdaterSignals() = default;
  // Sends one wake-up to the "updater" thread; does not wait for it.
  virtual void wake() = 0;
};

}  // namespace qm::app
