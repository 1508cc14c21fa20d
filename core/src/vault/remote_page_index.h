// core/src/vault/remote_page_index.h — the index side of a page of server copies written in one
// transaction (a pulled page, the conflicts of a push answer).
#pragma once

#include <vector>

#include "qm/core/vault/item_summary.h"
#include "qm/core/vault/vault.h"
#include "remote_item_write.h"

namespace qm::core {

// The summaries a page changed, put into the index once the page's transaction has ended.
class RemotePageIndex {
 public:
  // Keeps the written item's new summary, when it has one.
  void keep(RemoteItemWritten& written);

  // Ends the page: when `written` failed, rows of the page may be committed that the index does
  // not show, and the next pass skips them as applied, so the index is marked stale for the next
  // bulk change to rebuild and the failure is returned; otherwise the kept summaries go into the
  // index.
  DbResult<void> finish(Vault& vault, const DbResult<void>& written);

 private:
  std::vector<ItemSummary> changed_;
};

}  // namespace qm::core
