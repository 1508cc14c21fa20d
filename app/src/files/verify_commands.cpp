/*
 * Checks the user by master password or by a completed biometric signature and records the success
 * in the hub, where file_verified reads it back. Both routes return at the first failure, so the
 * mark is set only once the whole check has passed.
 */
#include "qm/app/files/verify_commands.h"

#include "qm/app/state/vault_errors.h"
#include "qm/app/state/vault_reads.h"
#include "qm/app/vault/secret_key_commands.h"
#include "qm/platform/biometric_key.h"

namespace qm::app {

Result<Nothing, CmdError> file_verify_password(AppState& state, FileHub& hub,
                                               VaultServices& services, SecretString password) {
  QM_TRY(verify_master_password(state, services, password.view()));
  hub.verified_mark(services.events);
  return Nothing{};
}

Result<Nothing, CmdError> file_verify(AppState& state, FileHub& hub, VaultServices& services) {
  // Both flags come from a single read, so they belong to the same state of the settings. An
  // option that is off wins over a pending one: enabled false with pending true gets the
  // not-enabled answer.
  const auto [enabled, pending] = state.read_settings([](const Settings& s) {
    return std::pair{s.biometric_enabled, s.biometric_pending};
  });
  if (!enabled)
    return file_verify_not_enabled(services.biometric);
  if (pending)
    return CmdError{ErrorCode::kBiometricUnavailable, std::string(kBiometricPendingText)};
  platform::BiometricKeys& biometric = services.biometric;
  // Asked before the account id is read and the key is used, so an unavailable device is answered
  // with its own reason and no signature is requested.
  if (const auto availability = biometric.hello_supported();
      availability != platform::HelloAvailability::kAvailable)
    return CmdError{ErrorCode::kBiometricUnavailable,
                    platform::hello_availability_text(availability) + "，请输入主密码"};
  QM_TRY_ASSIGN(const std::string account_id, with_vault_account_id(state));
  // The completed signature is the proof; the key it gives is wiped unused.
  QM_TRY_AS(biometric.hello_sign_key(account_id), cmd_error_from_biometric);
  hub.verified_mark(services.events);
  return Nothing{};
}

bool file_verified(FileHub& hub) {
  return hub.verification_valid();
}

// Tells a device that cannot do the check from an option that is merely off. Only kUnsupported
// gives the first text; other availability values fall through to the second.
CmdError file_verify_not_enabled(platform::BiometricKeys& biometric) {
  if (biometric.hello_supported() == platform::HelloAvailability::kUnsupported)
    return CmdError{ErrorCode::kBiometricUnavailable, std::string(kNoBiometricCheckText)};
  return CmdError{ErrorCode::kBiometricUnavailable, std::string(kBiometricNotEnabledText)};
}

}  // namespace qm::app
