#include "qm/core/vault/item_store.h"
#include "qm/core/vault/transaction.h"
#include "qm/core/vault/vault_sync.h"
#include "remote_item_write.h"
#include "remote_page_index.h"

namespace qm::core {

DbResult<PullApplied> vault_apply_pulled(Vault& vault, std::span<const SyncItem> items,
                                         std::int64_t revision) {
  PullApplied applied;
  RemotePageIndex index;
  // A locked vault fails at the first item, or at the index when the page is empty.
  const std::optional<TypeTags> tags =
      vault.is_unlocked() ? std::optional<TypeTags>(vault.unlocked()->vault_key) : std::nullopt;
  // The whole page is one transaction, each item a step of it: an item that fails leaves nothing
  // of itself while the items before it are committed, and the revision, recorded only after
  // the last item, stays where it was. The next pull then asks for the same page again, and the
  // items already applied are skipped by their revision.
  const DbResult<void> written =
      run_in_steps(vault.db(), [&](TransactionSteps& step) -> DbResult<void> {
        for (const SyncItem& item : items) {
          QM_TRY(step([&]() -> DbResult<void> {
            QM_TRY(vault_unlocked_key(vault));
            QM_TRY_ASSIGN(RemoteItemWritten one, remote_item_write(vault, *tags, item));
            ++applied.items;
            applied.conflicts += one.conflict ? 1 : 0;
            index.keep(one);
            return {};
          }));
        }
        QM_TRY(db_run(vault.db(),
                      "UPDATE account SET last_seen_revision = MAX(last_seen_revision, ?1), "
                      "last_sync_at = ?2",
                      revision, vault.now()));
        return {};
      });
  QM_TRY(index.finish(vault, written));
  return applied;
}

}  // namespace qm::core
