// app/vault/password_commands.h — replacing the master password, with the old password or
// with the recovery code. Both re-wrap the Vault Key only; a connected vault changes the
// server's copy too. Both run on the blocking pool.
#pragma once

#include <optional>

#include "qm/app/command/cmd_error.h"
#include "qm/app/command/result_writer.h"
#include "qm/app/state/app_state.h"
#include "qm/app/vault/vault_services.h"
#include "qm/core/util/secret.h"

namespace qm::app {

// Proves the old password, asks the server first when connected (its refusal leaves everything
// as it was), then stores the new wrap locally; the lock state does not change and no event is
// sent. When the local write fails twice after the server accepted, the answer says that the
// server already uses the new password.
Result<Nothing, CmdError> change_password(AppState& state, VaultServices& services,
                                          SecretString old_password, SecretString new_password);

// Opens the recovery copy of the Vault Key with the code ("恢复码格式不正确" before anything else
// when it does not read), sets the new password and unlocks; announces "vault-changed"; then,
// when connected, updates the server. A server failure is logged and answered with its code
// and "新主密码已生效，但服务端未更新：" followed by its text: the vault stays unlocked under the
// new password.
Result<Nothing, CmdError> recover_with_code(AppState& state, VaultServices& services,
                                            SecretString recovery_code,
                                            std::optional<SecretString> secret_key,
                                            SecretString new_password);

}  // namespace qm::app
