/*
 * Reports what the biometric probe finds, except that kUnsupported becomes kOffline once the
 * settings record biometrics as seen on this machine.
 */
#include "qm/app/state/biometric_availability.h"

namespace qm::app {

platform::HelloAvailability biometric_availability(AppState& state,
                                                   platform::BiometricKeys& biometric) {
  const platform::HelloAvailability probed = biometric.hello_supported();
  const bool seen = state.read_settings([](const Settings& s) { return s.biometric_seen; });
  if (probed == platform::HelloAvailability::kUnsupported && seen)
    return platform::HelloAvailability::kOffline;
  return probed;
}

}  // namespace qm::app
