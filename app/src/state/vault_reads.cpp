/*
 * Short reads of the open vault, each run inside state.with_vault so that the values of one answer
 * come from the same visit. A locked vault is an error only where the key or the unlocked state
 * itself is asked for.
 */
#include "qm/app/state/vault_reads.h"

namespace qm::app {
namespace {

core::DbResult<core::Key32> unlocked_key_copy(const core::Vault& vault) {
  if (!vault.is_unlocked())
    return core::VaultError::Kind::kLocked;
  // A clone belongs to the caller, so it does not point into the vault's unlocked state.
  return vault.unlocked()->vault_key.clone();
}

}  // namespace

bool password_due(std::int64_t now_ms, std::int64_t last_password_unlock_ms) {
  // A clock set back counts as not due. Without this test the unsigned difference would wrap: now
  // 5 and last 10 would give 2^64 - 5, far past the limit.
  if (now_ms <= last_password_unlock_ms)
    return false;
  // Both are signed; their difference is computed unsigned, where it cannot overflow.
  const std::uint64_t elapsed =
      static_cast<std::uint64_t>(now_ms) - static_cast<std::uint64_t>(last_password_unlock_ms);
  // The limit is inclusive: exactly kPasswordDueMs after the last password unlock is already due.
  return elapsed >= static_cast<std::uint64_t>(kPasswordDueMs);
}

Result<std::string, CmdError> with_vault_account_id(AppState& state) {
  return state.with_vault(
      [](core::Vault& vault) -> core::DbResult<std::string> { return vault.account().id; });
}

Result<core::Key32, CmdError> with_vault_vault_key(AppState& state) {
  return state.with_vault([](core::Vault& vault) { return unlocked_key_copy(vault); });
}

Result<AccountAndKey, CmdError> with_vault_account_and_key(AppState& state) {
  return state.with_vault([](core::Vault& vault) -> core::DbResult<AccountAndKey> {
    QM_TRY_ASSIGN(core::Key32 key, unlocked_key_copy(vault));
    return AccountAndKey{vault.account().id, std::move(key)};
  });
}

Result<BiometricState, CmdError> with_vault_biometric_state(AppState& state) {
  const std::int64_t now = state.now_ms();
  return state.with_vault([now](core::Vault& vault) -> core::DbResult<BiometricState> {
    // Only account fields are read, so this works on a locked vault too.
    return BiometricState{vault.account().id,
                          password_due(now, vault.account().last_password_unlock_at)};
  });
}

Result<void, CmdError> with_vault_require_unlocked(AppState& state) {
  return state.with_vault([](core::Vault& vault) -> core::DbResult<void> {
    if (!vault.is_unlocked())
      return core::VaultError::Kind::kLocked;
    return {};
  });
}

}  // namespace qm::app
