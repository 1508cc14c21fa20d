#include "qm/core/vault/item_index.h"
#include "qm/core/vault/vault_sync.h"

namespace qm::core {

DbResult<PullApplied> vault_apply_pulled(Vault& vault, std::span<const SyncItem> items,
                                         std::int64_t revision) {
  PullApplied applied;
  for (const SyncItem& item : items) {
    QM_TRY_ASSIGN(const bool conflict, vault_apply_remote_item(vault, item));
    ++applied.items;
    applied.conflicts += conflict ? 1 : 0;
  }
  // Only a page applied whole moves the revision on: after a failure part-way the next pull
  // asks for the same page, and the items already applied are skipped by their revision.
  QM_TRY(db_run(vault.db(),
                "UPDATE account SET last_seen_revision = MAX(last_seen_revision, ?1), "
                "last_sync_at = ?2",
                revision, vault.now()));
  QM_TRY(vault_refresh_index(vault));
  return applied;
}

}  // namespace qm::core
