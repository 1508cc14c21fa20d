// app/state/vault_reads.h — the short with_vault sections that several commands share: the
// account id, a copy of the Vault Key, the 14-day rule, the unlocked check.
#pragma once

#include <cstdint>
#include <string>

#include "qm/app/command/cmd_error.h"
#include "qm/app/state/app_state.h"
#include "qm/core/crypto/key32.h"
#include "qm/core/result.h"

namespace qm::app {

// How long a vault may go without its master password before unlocking by other means is
// refused: 14 days in milliseconds.
inline constexpr std::int64_t kPasswordDueMs = 1'209'600'000;

// True when at least 14 days lie between the last master-password unlock and now, compared as
// signed 64-bit times without overflow (a last unlock in the future is never due).
bool password_due(std::int64_t now_ms, std::int64_t last_password_unlock_ms);

// A copy of the account id; works while locked. not_initialized with no vault.
Result<std::string, CmdError> with_vault_account_id(AppState& state);

// A copy of the Vault Key (the caller's copy wipes itself); locked while locked.
Result<core::Key32, CmdError> with_vault_vault_key(AppState& state);

struct AccountAndKey {
  std::string account_id;
  core::Key32 vault_key;
};
// The account id with a copy of the Vault Key; locked while locked.
Result<AccountAndKey, CmdError> with_vault_account_and_key(AppState& state);

struct BiometricState {
  std::string account_id;
  bool password_due = false;
};
// The account id and whether the master password is due (password_due with the state's
// clock); works while locked.
Result<BiometricState, CmdError> with_vault_biometric_state(AppState& state);

// Succeeds only while the vault is open and unlocked; locked otherwise.
Result<void, CmdError> with_vault_require_unlocked(AppState& state);

}  // namespace qm::app
