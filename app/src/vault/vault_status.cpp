/*
 * Builds the status of the vault from the settings, the open vault slot, Hello's availability and
 * the keystore. It changes nothing, and a keystore failure is logged rather than returned. When
 * there is no vault it answers early, without asking Hello or the keystore.
 */
#include "qm/app/state/biometric_availability.h"
#include "qm/app/state/vault_reads.h"
#include "qm/app/vault/vault_lifecycle_commands.h"

namespace qm::app {
namespace {

// Copied out of the slot so that the Hello and keystore queries run after the slot access has
// ended.
struct SlotRead {
  std::string account_id;
  bool unlocked = false;
  bool password_due = false;
};

std::optional<BiometricIssue> issue_of(platform::HelloAvailability availability) {
  switch (availability) {
    case platform::HelloAvailability::kNotEnrolled:
      return BiometricIssue::kNotEnrolled;
    case platform::HelloAvailability::kOffline:
      return BiometricIssue::kOffline;
    case platform::HelloAvailability::kLockout:
      return BiometricIssue::kLockout;
    // Neither is an issue to show: kAvailable works, and kUnsupported is reported through
    // biometric_supported instead.
    case platform::HelloAvailability::kAvailable:
    case platform::HelloAvailability::kUnsupported:
      break;
  }
  return std::nullopt;
}

}  // namespace

Result<VaultStatus, CmdError> vault_status(AppState& state, VaultServices& services) {
  VaultStatus status;
  state.read_settings([&status](const Settings& s) {
    status.biometric_enabled = s.biometric_enabled;
    // A pending flag counts only while the switch is on, the same condition that decides whether
    // an enrolment is completed after an unlock.
    status.biometric_pending = s.biometric_enabled && s.biometric_pending;
  });

  const std::int64_t now = state.now_ms();
  const std::optional<SlotRead> slot =
      state.with_vault_slot([now](std::optional<core::Vault>& vault) -> std::optional<SlotRead> {
        if (!vault)
          return std::nullopt;
        return SlotRead{vault->account().id, vault->is_unlocked(),
                        password_due(now, vault->account().last_password_unlock_at)};
      });
  if (!slot) {
    // Settings can still say enabled while no vault exists, so the values read above are
    // overridden.
    status.biometric_enabled = false;
    status.biometric_pending = false;
    status.password_required = true;
    return status;
  }

  const platform::HelloAvailability availability =
      biometric_availability(state, services.biometric);
  // Without a reachable credential store every status would fail and the windows would stay
  // blank; the unlock view instead asks for the typed Secret Key.
  auto stored = services.keystore.has(slot->account_id, platform::keystore_entries::kSecretKey);
  if (!stored.ok())
    services.log.warn(kCommandsLogTarget, "读取系统密钥库失败：" + stored.error().message());

  status.initialized = true;
  status.unlocked = slot->unlocked;
  // A failed read counts as no key on the device, and the check of ok() must come before the
  // dereference.
  status.secret_key_on_device = stored.ok() && *stored;
  // With kNotEnrolled, supported is true, available is false and the issue is kNotEnrolled, so the
  // three fields together tell why biometrics cannot be used.
  status.biometric_supported = availability != platform::HelloAvailability::kUnsupported;
  status.biometric_available = availability == platform::HelloAvailability::kAvailable;
  status.biometric_issue = issue_of(availability);
  status.password_required = slot->password_due;
  return status;
}

}  // namespace qm::app
