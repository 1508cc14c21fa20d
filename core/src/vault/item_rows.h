// core/src/vault/item_rows.h — reading every item row one at a time, for the listing and the
// index build.
#pragma once

#include <functional>

#include "qm/core/crypto/key32.h"
#include "qm/core/vault/item.h"
#include "qm/core/vault/vault.h"

namespace qm::core {

// Opens the rows with the key in the table's storage order and hands each item to `visit` as it
// is opened, instead of keeping them all; what the visitor leaves of the item is wiped after the
// call. Stops at the first row that fails, as vault_list_items does.
DbResult<void> vault_visit_items(Vault& vault, const Key32& vault_key,
                                 const std::function<void(Item&&)>& visit);

}  // namespace qm::core
