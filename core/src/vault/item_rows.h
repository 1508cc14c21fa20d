// core/src/vault/item_rows.h — reading every item row, opened one at a time for the listing, or
// still sealed for the index build to open side by side.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/crypto/key32.h"
#include "qm/core/vault/db.h"
#include "qm/core/vault/item.h"
#include "qm/core/vault/vault.h"

namespace qm::core {

// An item row as it is stored, its body still sealed; the id and the sealed body are views of
// the statement's current row, valid until it steps again.
struct SealedItemRow {
  std::string_view id;
  ItemType type = ItemType::kNote;
  ByteView sealed;
  std::int64_t updated_at = 0;
  bool deleted = false;
};

// Hands every item row, still sealed, to `visit` in the table's storage order while the row is
// current: read on one thread, for the visitor to copy what it keeps and open it on several.
// Fails on the first row that cannot be read.
DbResult<void> vault_visit_sealed_item_rows(Vault& vault,
                                            const std::function<void(const SealedItemRow&)>& visit);

// Opens the row's body with the key.
DbResult<Item> item_row_open(const Key32& vault_key, const SealedItemRow& row);

// Opens the rows with the key in the table's storage order and hands each item to `visit` as it
// is opened, instead of keeping them all; what the visitor leaves of the item is wiped after the
// call. Stops at the first row that fails, as vault_list_items does.
DbResult<void> vault_visit_items(Vault& vault, const Key32& vault_key,
                                 const std::function<void(Item&&)>& visit);

}  // namespace qm::core
