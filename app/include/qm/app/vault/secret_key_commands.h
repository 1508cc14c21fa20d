// app/vault/secret_key_commands.h — showing or copying the Secret Key again, each after a
// proof of the master password. Both run on the blocking pool; neither emits an event.
#pragma once

#include "qm/app/command/cmd_error.h"
#include "qm/app/command/result_writer.h"
#include "qm/app/records/vault_records.h"
#include "qm/app/state/app_state.h"
#include "qm/app/vault/vault_services.h"
#include "qm/core/crypto/secret_key.h"
#include "qm/core/util/secret.h"

namespace qm::app {

// Proves the master password against the stored wrap (locked or not) and answers the account's
// stored Secret Key. not_initialized, the Secret Key loader's errors, wrong_credentials
// "主密码不正确" for a wrong password. A wrong password leaves nothing behind.
Result<core::SecretKey, CmdError> verify_master_password(AppState& state, VaultServices& services,
                                                         std::string_view password);

// The Secret Key's text and, when connected, the account e-mail (else null).
Result<SecretKeyView, CmdError> secret_key_reveal(AppState& state, VaultServices& services,
                                                  SecretString password);

// Puts the Secret Key's text on the clipboard as a secret, cleared after clipboard_clear_secs;
// clipboard "写入剪贴板失败：" and the clipboard's text when it cannot be written.
Result<Nothing, CmdError> secret_key_copy(AppState& state, VaultServices& services,
                                          SecretString password);

}  // namespace qm::app
