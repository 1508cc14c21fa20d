/*
 * Gathers the summaries of written items and, when the page ends, puts them into the index
 * together or, after a failure, marks it stale if any were kept.
 */
#include "remote_page_index.h"

#include <utility>

#include "qm/core/vault/item_index.h"

namespace qm::core {

void RemotePageIndex::keep(RemoteItemWritten& written) {
  if (written.summary)
    changed_.push_back(std::move(*written.summary));
}

DbResult<void> RemotePageIndex::finish(Vault& vault, const DbResult<void>& written) {
  if (!written.ok()) {
    if (!changed_.empty())
      vault_index_mark_stale(vault);
    return written.error();
  }
  return vault_index_update(vault, std::move(changed_));
}

}  // namespace qm::core
