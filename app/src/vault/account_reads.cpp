#include "qm/app/vault/account_reads.h"

#include "qm/core/vault/item_index.h"

namespace qm::app {
namespace {

// A file whose chunks still wait for upload exists only on this device, even though its item is
// held back from the push: a wipe would lose it, so it counts as waiting too.
core::DbResult<bool> blobs_waiting(core::Vault& vault) {
  QM_TRY_ASSIGN(core::Statement count,
                vault.db().prepare("SELECT COUNT(*) FROM blobs WHERE state = 'pending_upload'"));
  QM_TRY_ASSIGN(const bool row, count.step());
  if (!row)
    return false;
  QM_TRY_ASSIGN(const std::int64_t waiting, count.integer(0));
  return waiting > 0;
}

}  // namespace
}  // namespace qm::app

namespace qm::app {

Result<ResetPreview, CmdError> reset_preview(AppState& state) {
  return state.with_vault([](core::Vault& vault) -> core::DbResult<ResetPreview> {
    QM_TRY_ASSIGN(const std::optional<core::SyncState> sync, core::vault_sync_state(vault));
    ResetPreview preview;
    if (sync) {
      preview.email = sync->email;
      preview.admin = sync->role == "admin";
      QM_TRY_ASSIGN(const bool dirty, core::vault_count_dirty(vault));
      QM_TRY_ASSIGN(const bool waiting, blobs_waiting(vault));
      preview.pending = dirty || waiting;
    }
    auto listed = core::vault_list_summaries(vault, std::nullopt);
    preview.items = listed.ok() ? listed->size() : 0;
    return preview;
  });
}

Result<ResetAccountRow, CmdError> with_vault_reset_account_row(AppState& state) {
  return state.with_vault([](core::Vault& vault) -> core::DbResult<ResetAccountRow> {
    QM_TRY_ASSIGN(std::optional<core::SyncState> sync, core::vault_sync_state(vault));
    ResetAccountRow row{vault.account().id, std::nullopt};
    if (sync)
      row.device_id = std::move(sync->device_id);
    return row;
  });
}

Result<DeleteAccountRow, CmdError> with_vault_delete_account_row(AppState& state) {
  return state.with_vault([](core::Vault& vault) -> core::DbResult<DeleteAccountRow> {
    QM_TRY_ASSIGN(std::optional<core::SyncState> sync, core::vault_sync_state(vault));
    return DeleteAccountRow{vault.account().id, std::move(sync)};
  });
}

}  // namespace qm::app
