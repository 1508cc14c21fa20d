// app/state/biometric_availability.h — what biometric unlock offers now, as the status command,
// the biometric commands and the file re-verification see it.
#pragma once

#include "qm/app/state/app_state.h"
#include "qm/platform/biometric_key.h"

namespace qm::app {

// Asks the platform whether key credentials are supported (blocking: call it on the blocking
// pool or from a pool-mode body), then reads biometric_seen under the settings mutex: an
// unsupported platform on a device where biometric unlock was seen working is the issue
// kOffline; otherwise kAvailable or kUnsupported as the platform said. Never fails; never
// holds the vault mutex.
platform::HelloAvailability biometric_availability(AppState& state,
                                                   platform::BiometricKeys& biometric);

}  // namespace qm::app
