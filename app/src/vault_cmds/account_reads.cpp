/*
 * Reads, in one vault access per call, the account details needed before a reset or an account
 * deletion. A vault without sync state is a normal case and not an error, while a failed read of
 * the sync state is passed on.
 */
#include "qm/app/vault_cmds/account_reads.h"

#include "qm/core/vault/item_index.h"

namespace qm::app {

Result<ResetPreview, CmdError> reset_preview_cmd(AppState& state) {
  return state.with_vault([](core::Vault& vault) -> core::DbResult<ResetPreview> {
    QM_TRY_ASSIGN(const std::optional<VaultSyncState> sync, vault_sync_state(vault));
    ResetPreview preview;
    // Without sync state, email, admin and pending keep their defaults, and unsynced changes are
    // not looked up.
    if (sync) {
      preview.email = sync->email;
      preview.admin = sync->role == "admin";
      QM_TRY_ASSIGN(preview.pending, vault_has_unsynced_changes(vault));
    }
    auto listed = core::vault_list_summaries(vault, std::nullopt);
    // A failed listing gives a count of 0 instead of failing the preview, so 0 does not prove that
    // the vault is empty.
    preview.items = listed.ok() ? listed->size() : 0;
    return preview;
  });
}

Result<ResetAccountRow, CmdError> with_vault_reset_account_row(AppState& state) {
  return state.with_vault([](core::Vault& vault) -> core::DbResult<ResetAccountRow> {
    QM_TRY_ASSIGN(std::optional<VaultSyncState> sync, vault_sync_state(vault));
    ResetAccountRow row{vault.account().id, std::nullopt};
    if (sync)
      row.device_id = std::move(sync->device_id);
    return row;
  });
}

Result<DeleteAccountRow, CmdError> with_vault_delete_account_row(AppState& state) {
  return state.with_vault([](core::Vault& vault) -> core::DbResult<DeleteAccountRow> {
    QM_TRY_ASSIGN(std::optional<VaultSyncState> sync, vault_sync_state(vault));
    return DeleteAccountRow{vault.account().id, std::move(sync)};
  });
}

}  // namespace qm::app
