/*
 * Hands out the Secret Key, as text to show or through the clipboard, only after the master
 * password has been proven again. Both commands go through verify_master_password, which returns
 * the key it used for the proof, so no key leaves before the check has succeeded.
 */
#include "qm/app/vault/secret_key_commands.h"

#include "qm/app/state/secret_key_source.h"
#include "qm/app/state/vault_reads.h"
#include "qm/core/vault/vault_keys.h"
#include "qm/core/vault/vault_sync.h"

namespace qm::app {

Result<core::SecretKey, CmdError> verify_master_password(AppState& state, VaultServices& services,
                                                         std::string_view password) {
  QM_TRY_ASSIGN(VaultSecretKey vault_key, vault_secret_key(state, services.keystore, std::nullopt));
  core::SecretKey& key = vault_key.key;
  // Deriving the auth key serves only as the proof: it fails for a wrong password, and the derived
  // key is dropped. Only the wrong-credentials error gets a new message below; other failures keep
  // theirs.
  auto proven = state.with_vault([&](core::Vault& vault) -> core::DbResult<void> {
    QM_TRY(core::vault_derive_auth_key(vault, password, key));
    return {};
  });
  if (!proven.ok()) {
    CmdError error = std::move(proven).error();
    if (error.code == ErrorCode::kWrongCredentials)
      error.message = "主密码不正确";
    return error;
  }
  // The key is moved out of the local holder, which is why vault_key is not const here.
  return std::move(vault_key.key);
}

Result<SecretKeyView, CmdError> secret_key_reveal(AppState& state, VaultServices& services,
                                                  SecretString password) {
  QM_TRY_ASSIGN(const core::SecretKey key,
                verify_master_password(state, services, password.view()));
  QM_TRY_ASSIGN(std::optional<core::SyncState> sync,
                state.with_vault([](core::Vault& vault) { return core::vault_sync_state(vault); }));
  // Stays empty for a vault without sync state; the key is still returned.
  std::optional<std::string> email;
  if (sync)
    email = std::move(sync->email);
  return SecretKeyView{core::secret_key_to_text(key), std::move(email)};
}

Result<Nothing, CmdError> secret_key_copy(AppState& state, VaultServices& services,
                                          SecretString password) {
  QM_TRY_ASSIGN(const core::SecretKey key,
                verify_master_password(state, services, password.view()));
  // The delay is read from the settings at each copy, so a changed setting applies from the next
  // copy on. A value of 30 becomes a 30-second delay.
  const std::uint32_t delay =
      state.read_settings([](const Settings& s) { return s.clipboard_clear_secs; });
  auto copied =
      services.clipboard.copy_secret(core::secret_key_to_text(key), std::chrono::seconds(delay));
  if (!copied.ok())
    return CmdError::with_detail(ErrorCode::kClipboard, "写入剪贴板失败：", copied.error().text);
  return Nothing{};
}

}  // namespace qm::app
