/*
 * Turns biometric unlock on and off and uses it to open the vault. Switching on seals the vault
 * key under a key obtained from Hello and keeps the sealed copy in the keystore; unlocking loads
 * that copy, asks Hello for the key again and opens the envelope. When no finger is enrolled only
 * a pending flag is saved, and biometric_reenrol finishes the work once the vault key can be read
 * and Hello is available. The keystore entry, the Hello key and the settings flags must agree, so
 * the order of the writes matters.
 */
#include "qm/app/events/events.h"
#include "qm/app/settings/settings_commands.h"
#include "qm/app/state/biometric_availability.h"
#include "qm/app/state/unlock_sweep.h"
#include "qm/app/state/vault_reads.h"
#include "qm/app/vault/vault_lifecycle_commands.h"
#include "qm/core/crypto/envelope.h"
#include "qm/core/vault/vault_lifecycle.h"

namespace qm::app {
namespace {

CmdError from_store_error(const platform::BiometricStoreError& error) {
  if (error.kind == platform::BiometricStoreError::Kind::kCrypto)
    return CmdError{ErrorCode::kInternal, error.crypto.message()};
  return cmd_error_from_keystore(error.store);
}

Result<Nothing, CmdError> switch_off(AppState& state, VaultServices& services) {
  QM_TRY_ASSIGN(const std::string account_id, with_vault_account_id(state));
  // The sealed key goes first: if the keystore refuses, the function returns with the Hello key
  // and the settings as they were, so the switch still reads as on.
  QM_TRY_AS(services.keystore.remove(account_id, platform::keystore_entries::kBiometricVaultKey),
            cmd_error_from_keystore);
  services.biometric.hello_delete(account_id);
  QM_TRY(settings_set_biometric(state, false, false));
  services.notifier.notify_changed(VaultChange::kVault);
  return Nothing{};
}

Result<Nothing, CmdError> switch_on(AppState& state, VaultServices& services) {
  QM_TRY_ASSIGN(const std::string account_id, with_vault_account_id(state));
  QM_TRY_ASSIGN(const core::Key32 vault_key, with_vault_vault_key(state));
  const platform::HelloAvailability availability =
      biometric_availability(state, services.biometric);
  // Only kUnsupported is refused here. kOffline and kLockout go on to the enrolment below, whose
  // own failure is returned before any setting is written.
  if (availability == platform::HelloAvailability::kUnsupported)
    return cmd_error_from_biometric({platform::HelloError::Kind::kUnsupported});
  // Without an enrolled finger nothing can be enrolled now: the switch stays pending and the
  // next master-password unlock completes it.
  bool pending = availability == platform::HelloAvailability::kNotEnrolled;
  if (!pending) {
    QM_TRY_ASSIGN_AS(const core::Key32 biometric_key,
                     services.biometric.hello_enrol_key(account_id), cmd_error_from_biometric);
    QM_TRY_AS(platform::biometric_store_vault_key(services.keystore, account_id, vault_key,
                                                  biometric_key),
              from_store_error);
  }
  // Written last, so the setting turns on only after the sealed key is stored or the enrolment was
  // put off. With kNotEnrolled the call saves enabled = true, pending = true and stores no key.
  QM_TRY(settings_set_biometric(state, true, pending));
  services.notifier.notify_changed(VaultChange::kVault);
  return Nothing{};
}

}  // namespace

Result<Nothing, CmdError> set_biometric(AppState& state, VaultServices& services, bool enabled) {
  return enabled ? switch_on(state, services) : switch_off(state, services);
}

Result<Nothing, CmdError> unlock_with_biometric(AppState& state, VaultServices& services) {
  QM_TRY_ASSIGN(const BiometricState vault_state, with_vault_biometric_state(state));
  // Comes before the keystore and Hello are touched: once the password is due, a valid biometric
  // key no longer unlocks the vault.
  if (vault_state.password_due)
    return CmdError{ErrorCode::kPasswordRequired, "已超过 14 天未输入主密码，请输入主密码解锁"};

  QM_TRY_ASSIGN_AS(const std::optional<SecretBytes> sealed,
                   services.keystore.load(vault_state.account_id,
                                          platform::keystore_entries::kBiometricVaultKey),
                   cmd_error_from_keystore);
  // Checked before Hello is asked for its key, so a device without a sealed key answers
  // kBiometricNotEnabled without a needless request to the user.
  if (!sealed)
    return CmdError{ErrorCode::kBiometricNotEnabled, "未启用生物识别解锁"};

  QM_TRY_ASSIGN_AS(const core::Key32 biometric_key,
                   services.biometric.hello_sign_key(vault_state.account_id),
                   cmd_error_from_biometric);

  // The additional data is built from the account id and must match what was used when sealing; a
  // changed Hello key or another account's entry makes the opening fail.
  auto opened = core::envelope_open(
      biometric_key, platform::biometric_vault_key_aad(vault_state.account_id), sealed->view());
  if (!opened.ok())
    return CmdError{ErrorCode::kBiometricFailed, "生物识别密钥已变化，请用主密码解锁后重新启用"};
  // The fixed-extent span below requires exactly kKeySize bytes, so any other length has to be
  // turned away first.
  if (opened->size() != core::kKeySize)
    return CmdError{ErrorCode::kBiometricFailed, "数据损坏"};

  core::Key32 vault_key(
      std::span<const std::uint8_t, core::kKeySize>(opened->data(), core::kKeySize));
  UnlockSweep sweep(state.blob_claims());
  // A failed unlock returns here, so nothing is logged or announced for a vault that stayed
  // locked.
  QM_TRY(state.with_vault([&](core::Vault& vault) {
    return sweep.after(vault, core::vault_unlock_with_key(vault, std::move(vault_key)));
  }));
  sweep.log(services.log);
  services.notifier.notify_changed(VaultChange::kVault);
  return Nothing{};
}

void biometric_reenrol(AppState& state, VaultServices& services) {
  if (biometric_availability(state, services.biometric) != platform::HelloAvailability::kAvailable)
    return;
  // The steps run in a lambda so that QM_TRY can leave early while the outer function, which
  // returns nothing, still logs the one failure.
  auto completed = [&]() -> Result<void, CmdError> {
    QM_TRY_ASSIGN(const AccountAndKey account, with_vault_account_and_key(state));
    QM_TRY_ASSIGN_AS(const core::Key32 biometric_key,
                     services.biometric.hello_enrol_key(account.account_id),
                     cmd_error_from_biometric);
    QM_TRY_AS(platform::biometric_store_vault_key(services.keystore, account.account_id,
                                                  account.vault_key, biometric_key),
              from_store_error);
    // Cleared last: if enrolment or storing fails, the pending flag survives and a later run can
    // try again.
    QM_TRY(settings_clear_biometric_pending(state));
    return {};
  }();
  if (!completed.ok()) {
    services.log.warn(kCommandsLogTarget,
                      "补全 Windows Hello 解锁失败：" + completed.error().message);
    return;
  }
  services.log.info(kCommandsLogTarget, "Windows Hello 解锁已完成启用");
  emit_change(services.events, ChangeEvent::kVaultChanged);
}

}  // namespace qm::app
