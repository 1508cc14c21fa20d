/*
 * Replaces the master password, either from the old password or from a recovery code, and keeps a
 * connected sync server in step. Both paths need the Secret Key and end with a wrapped vault key
 * and an auth key that belong to the new password. An ordinary change tells the server first and
 * saves locally afterwards, while recovery changes the vault first and reports a server failure at
 * the end. An error can therefore come back although part of the change has already taken effect.
 */
#include "qm/app/vault/password_commands.h"

#include "qm/app/state/secret_key_source.h"
#include "qm/app/state/unlock_sweep.h"
#include "qm/app/state/vault_reads.h"
#include "qm/core/crypto/recovery.h"
#include "qm/core/vault/vault_keys.h"

namespace qm::app {
namespace {

struct ServerMaterial {
  core::Key32 auth_key;
  core::Bytes wrapped_vault_key;
};

Result<void, CmdError> store_wrap(AppState& state, const core::Bytes& wrapped) {
  return state.with_vault(
      [&wrapped](core::Vault& vault) { return core::vault_store_wrapped_key(vault, wrapped); });
}

}  // namespace

Result<Nothing, CmdError> change_password(AppState& state, VaultServices& services,
                                          SecretString old_password, SecretString new_password) {
  QM_TRY_ASSIGN(const VaultSecretKey vault_key,
                vault_secret_key(state, services.keystore, std::nullopt));
  const core::SecretKey& key = vault_key.key;
  QM_TRY_ASSIGN(const core::PasswordChange change, state.with_vault([&](core::Vault& vault) {
    return core::vault_change_password(vault, old_password.view(), new_password.view(), key);
  }));

  // Asked once and reused, so the retry and the error text below follow the same answer that
  // decided whether the server was called.
  const bool connected = services.account_server.connected(state);
  if (connected) {
    // The server goes before store_wrap: if it refuses, the function returns and the new wrapped
    // key is not stored on the device. The old auth key is sent as proof of the old password.
    QM_TRY(services.account_server.change_password(state, change.old_auth_key.clone(),
                                                   change.new_auth_key, change.wrapped_vault_key));
  }
  auto stored = store_wrap(state, change.wrapped_vault_key);
  // Once the server holds the new password the device must follow it; a passing failure of the
  // file (busy, full for a moment) gets one more try.
  if (!stored.ok() && connected)
    stored = store_wrap(state, change.wrapped_vault_key);
  if (!stored.ok()) {
    CmdError error = std::move(stored).error();
    if (connected)
      error.message = "服务端已改用新主密码，但本机保存失败：" + error.message;
    return error;
  }
  return Nothing{};
}

Result<Nothing, CmdError> recover_with_code(AppState& state, VaultServices& services,
                                            SecretString recovery_code,
                                            std::optional<SecretString> secret_key,
                                            SecretString new_password) {
  // The code's format is checked before the keystore and the vault are involved, so a mistyped
  // code costs no key derivation.
  auto code = core::recovery_code_from_text(recovery_code.view());
  if (!code.ok())
    return CmdError{ErrorCode::kWrongRecoveryCode, "恢复码格式不正确"};
  QM_TRY_ASSIGN(const VaultSecretKey vault_key,
                vault_secret_key(state, services.keystore, secret_key));
  const core::SecretKey& key = vault_key.key;
  UnlockSweep sweep(state.blob_claims());
  QM_TRY(state.with_vault([&](core::Vault& vault) {
    return sweep.after(vault, core::vault_recover(vault, *code, key, new_password.view()));
  }));
  sweep.log(services.log);

  // Holds the failure instead of returning it, because the notification below has to go out first.
  std::optional<CmdError> server_failure;
  if (services.account_server.connected(state)) {
    // The auth key and the wrapped key are read in one vault access, so both belong to the same
    // state of the vault.
    auto material = state.with_vault([&](core::Vault& vault) -> core::DbResult<ServerMaterial> {
      QM_TRY_ASSIGN(core::Key32 auth_key,
                    core::vault_derive_auth_key(vault, new_password.view(), key));
      return ServerMaterial{std::move(auth_key), vault.account().wrapped_vault_key};
    });
    if (!material.ok()) {
      server_failure = std::move(material).error();
    } else {
      // No old auth key is passed, since whoever recovers with a code does not have the old
      // password.
      auto changed = services.account_server.change_password(
          state, std::nullopt, material->auth_key, material->wrapped_vault_key);
      if (!changed.ok()) {
        services.log.warn(kCommandsLogTarget,
                          "恢复后更新服务端密码失败：" + changed.error().message);
        server_failure = CmdError{changed.error().code,
                                  "新主密码已生效，但服务端未更新：" + changed.error().message};
      }
    }
  }
  // The vault is unlocked under the new password whatever the server said.
  services.notifier.notify_changed(VaultChange::kVault);
  // Callers must not read this error as a failed recovery: the vault is already open under the new
  // password.
  if (server_failure)
    return *server_failure;
  return Nothing{};
}

}  // namespace qm::app
