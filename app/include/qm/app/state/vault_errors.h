// app/state/vault_errors.h — how the failures of the vault store, the credential store and the
// biometric layer reach the user interface as command errors.
#pragma once

#include "qm/app/command/cmd_error.h"
#include "qm/core/vault_error.h"
#include "qm/platform/biometric_key.h"
#include "qm/platform/secret_store.h"

namespace qm::app {

// The code of the variant with the error's own text unchanged: Locked "locked",
// BadCredentials "wrong_credentials", BadRecoveryCode "wrong_recovery_code", ItemNotFound
// "not_found", AlreadyExists "already_exists", NotCreated "not_initialized"; Corrupt, Crypto,
// Database and Io "internal".
CmdError cmd_error_from_core(const core::VaultError& error);

// Code "keystore" with "系统密钥库错误：" followed by the store's own text.
CmdError cmd_error_from_keystore(const platform::SecretStoreError& error);

// Unsupported "unsupported" "本机不支持生物识别", Cancelled "cancelled" "用户取消了验证",
// Failed "biometric_failed" with "生物识别失败：" followed by the reason.
CmdError cmd_error_from_biometric(const platform::HelloError& error);

}  // namespace qm::app
