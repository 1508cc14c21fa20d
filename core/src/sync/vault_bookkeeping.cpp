/*
 * Connects the sync pass to the local vault. Each bookkeeping step runs inside with_open_vault,
 * which hands the callback the open Vault, and the row work is left to the vault_* functions.
 * Their results and errors go back to the caller unchanged.
 */
#include "qm/core/sync/vault_bookkeeping.h"

#include "qm/core/vault/vault_sync.h"

namespace qm::core::sync {

SyncResult<std::vector<SyncItem>> VaultBookkeeping::collect_dirty(std::size_t limit) {
  return with_open_vault(vault_, [&](Vault& v) { return vault_collect_dirty(v, limit); });
}

SyncResult<bool> VaultBookkeeping::has_dirty() {
  return with_open_vault(vault_, [](Vault& v) { return vault_count_dirty(v); });
}

SyncResult<PushApplied> VaultBookkeeping::apply_push_results(std::span<const SyncItem> batch,
                                                             std::span<const PushResult> results) {
  return with_open_vault(vault_,
                         [&](Vault& v) { return vault_apply_push_result(v, batch, results); });
}

SyncResult<std::int64_t> VaultBookkeeping::last_seen_revision() {
  return with_open_vault(vault_, [](Vault& v) { return vault_last_seen_revision(v); });
}

SyncResult<PullApplied> VaultBookkeeping::apply_pulled(std::span<const SyncItem> items,
                                                       std::int64_t revision) {
  return with_open_vault(vault_, [&](Vault& v) { return vault_apply_pulled(v, items, revision); });
}

SyncResult<void> VaultBookkeeping::save_last_sync_at() {
  // The sync:: qualifier is needed because this member hides the free function of the same name.
  return sync::save_last_sync_at(vault_);
}

SyncResult<void> save_last_sync_at(VaultRef vault) {
  return with_open_vault(vault, [](Vault& v) -> DbResult<void> {
    // There is no WHERE clause, so the update touches every account row. The time comes from the
    // vault's own clock, v.now().
    QM_TRY(db_run(v.db(), "UPDATE account SET last_sync_at = ?1", v.now()));
    return {};
  });
}

}  // namespace qm::core::sync
