// core/src/vault/remote_item_write.h — applying one server copy of an item without a transaction
// of its own, for the bulk operations that run a page or a push answer in one transaction.
#pragma once

#include <optional>

#include "qm/core/sync/remote_records.h"
#include "qm/core/vault/item_summary.h"
#include "qm/core/vault/type_tag.h"
#include "qm/core/vault/vault.h"

namespace qm::core {

struct RemoteItemWritten {
  bool conflict = false;               // the merge met a local change
  std::optional<ItemSummary> summary;  // the row's new index entry; none when nothing changed
};

// The writes of vault_apply_remote_item, made on the caller's transaction, which rolls them back
// on failure; the index is left to the caller. `tags` are the type tags of the vault's key,
// computed once for a whole page.
DbResult<RemoteItemWritten> remote_item_write(Vault& vault, const TypeTags& tags,
                                              const SyncItem& item);

}  // namespace qm::core
