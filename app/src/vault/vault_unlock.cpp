#include "qm/app/state/secret_key_source.h"
#include "qm/app/state/unlock_sweep.h"
#include "qm/app/state/vault_reads.h"
#include "qm/app/vault/vault_lifecycle_commands.h"
#include "qm/core/vault/vault_lifecycle.h"

namespace qm::app {
namespace {

// Starts the pending biometric enrolment when the settings ask for one; does not wait for it.
void unlock_finish(AppState& state, VaultServices& services) {
  const bool pending = state.read_settings(
      [](const Settings& s) { return s.biometric_enabled && s.biometric_pending; });
  if (!pending)
    return;
  services.runtime.post_blocking(Job([&state, &services] { biometric_reenrol(state, services); }));
}

}  // namespace

Result<Nothing, CmdError> unlock_with_password(AppState& state, VaultServices& services,
                                               SecretString password,
                                               std::optional<SecretString> secret_key) {
  QM_TRY_ASSIGN(const VaultSecretKey vault_key,
                vault_secret_key(state, services.keystore, secret_key));
  const core::SecretKey& key = vault_key.key;

  UnlockSweep sweep(state.blob_claims());
  QM_TRY(state.with_vault([&](core::Vault& vault) {
    return sweep.after(vault, core::vault_unlock_with_password(vault, password.view(), key));
  }));
  sweep.log(services.log);

  std::optional<CmdError> store_failure;
  if (secret_key) {
    const SecretString text = core::secret_key_to_text(key);
    auto stored = services.keystore.set(
        vault_key.account_id, platform::keystore_entries::kSecretKey,
        {reinterpret_cast<const std::uint8_t*>(text.view().data()), text.view().size()});
    if (!stored.ok())
      store_failure = cmd_error_from_keystore(stored.error());
  }
  // The vault is unlocked either way: the windows and the background subsystems must know,
  // even when the typed key could not be kept.
  services.notifier.notify_changed(VaultChange::kVault);
  if (store_failure)
    return *store_failure;
  unlock_finish(state, services);
  return Nothing{};
}

Nothing vault_lock(VaultServices& services) {
  services.notifier.lock_vault_now();
  return {};
}

}  // namespace qm::app
