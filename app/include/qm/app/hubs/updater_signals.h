// app/hubs/updater_signals.h — what the settings commands ask of the updater, and what the tray
// reads from and asks of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qm::app {

// Implemented by the update hub; registered as this interface type.
class UpdaterSignals {
 public:
  virtual ~UpdaterSignals() = default;
  // Sends one wake-up to the "updater" thread; does not wait for it.
  virtual void wake() = 0;
};

// What the updater knows of a newer release.
struct UpdateOffer {
  enum class Phase : std::uint8_t {
    kBusy,         // downloading or installing it
    kInstallable,  // known, and installation is allowed
    kBlocked,      // known, but installation is blocked
  };
  Phase phase = Phase::kInstallable;
  std::string version;  // the release's version text, without a leading "v"
  friend bool operator==(const UpdateOffer&, const UpdateOffer&) = default;
};

class UpdaterTrayFeed {
 public:
  virtual ~UpdaterTrayFeed() = default;
  // The release the update item offers, or none when no newer release is known.
  virtual std::optional<UpdateOffer> available_version() = 0;
  // True when the updater's status names a reason that blocks installing now.
  virtual bool install_blocked() = 0;
  // Starts downloading and installing the known release as a task; returns at once.
  virtual void start_install() = 0;
};

}  // namespace qm::app
