/*
 * Measures the space blobs take by their database rows and evicts cached file content, least
 * recently used first, until it fits a limit. blob_cache_evict takes the total from blob_usage,
 * walks the files from eviction_order and removes the chunks of each one it may drop. Rows with a
 * negative chunk_index are counted apart as derived and are never evicted here. Sizes come from
 * the rows, not from the disk.
 */
#include "qm/core/vault/file_cache.h"

#include <algorithm>

#include "qm/core/vault/blob_store.h"
#include "qm/core/vault/item_store.h"
#include "qm/core/vault/vault_sync.h"

namespace qm::core {
namespace {

DbResult<std::uint64_t> sum_of(Db& db, std::string_view sql) {
  QM_TRY_ASSIGN(Statement stmt, db.prepare(sql));
  QM_TRY_ASSIGN(const bool row, stmt.step());
  if (!row)
    return std::uint64_t{0};
  // The queries wrap SUM in COALESCE because a sum over no rows is NULL, which integer() would
  // reject. A negative sum counts as 0 and so cannot turn into a huge unsigned number.
  QM_TRY_ASSIGN(const std::int64_t sum, stmt.integer(0));
  return static_cast<std::uint64_t>(std::max<std::int64_t>(sum, 0));
}

struct CachedFile {
  std::string item_id;
  std::uint64_t bytes = 0;
};

// Files with cached content, least recently used first. A file with a blob still waiting for
// upload is no candidate: its cached chunks may be all the server is yet to confirm.
DbResult<std::vector<CachedFile>> eviction_order(Db& db) {
  // A file is as recent as its newest chunk: one with chunks read at 10 and 50 sorts after one
  // last read at 30. The whole list is read before anything is deleted, so no open query runs over
  // changing rows.
  QM_TRY_ASSIGN(Statement stmt,
                db.prepare("SELECT file_item_id, MAX(last_access), SUM(size) FROM blobs "
                           "WHERE state = 'cached' AND chunk_index >= 0 AND file_item_id NOT IN "
                           "(SELECT file_item_id FROM blobs WHERE state = 'pending_upload') "
                           "GROUP BY file_item_id ORDER BY MAX(last_access)"));
  std::vector<CachedFile> files;
  for (;;) {
    QM_TRY_ASSIGN(const bool row, stmt.step());
    if (!row)
      return files;
    QM_TRY_ASSIGN(std::string id, stmt.text(0));
    QM_TRY_ASSIGN(const std::int64_t bytes, stmt.integer(2));
    files.push_back({std::move(id), static_cast<std::uint64_t>(std::max<std::int64_t>(bytes, 0))});
  }
}

DbResult<std::vector<std::string>> cached_content_blobs(Db& db, std::string_view item_id) {
  return db_texts(db,
                  "SELECT blob_id FROM blobs WHERE file_item_id = ?1 AND state = 'cached' AND "
                  "chunk_index >= 0",
                  item_id);
}

DbResult<void> evict_file(Vault& vault, std::string_view item_id) {
  Db& db = vault.db();
  QM_TRY_ASSIGN(const std::vector<std::string> ids, cached_content_blobs(db, item_id));
  for (const std::string& id : ids) {
    // The row goes before the file. Stopping in between leaves a file without a row, which
    // vault_blobs_sweep can remove; the other order would leave a row naming a missing file.
    QM_TRY(db_run(db, "DELETE FROM blobs WHERE blob_id = ?1", id));
    blob_remove(vault.blob_dir(), id);
  }
  return {};
}

}  // namespace

// The three sums do not overlap: pending takes waiting blobs of any chunk_index, while cached and
// derived split the cached ones by its sign.
DbResult<BlobUsage> blob_usage(Vault& vault) {
  Db& db = vault.db();
  BlobUsage usage;
  QM_TRY_ASSIGN(usage.cached, sum_of(db,
                                     "SELECT COALESCE(SUM(size), 0) FROM blobs WHERE state = "
                                     "'cached' AND chunk_index >= 0"));
  QM_TRY_ASSIGN(usage.pending, sum_of(db,
                                      "SELECT COALESCE(SUM(size), 0) FROM blobs WHERE state = "
                                      "'pending_upload'"));
  QM_TRY_ASSIGN(usage.derived, sum_of(db,
                                      "SELECT COALESCE(SUM(size), 0) FROM blobs WHERE state = "
                                      "'cached' AND chunk_index < 0"));
  return usage;
}

// Returns the bytes evicted, 0 for a vault without a sync state. Whole files go: with a limit of
// 100 and files of 60, 50 and 40, dropping the first leaves 90 and the loop stops. Spared and
// offline files count towards the total but stay, so it can end above the limit. An error part way
// does not bring back files already evicted.
DbResult<std::uint64_t> blob_cache_evict(Vault& vault, std::uint64_t limit,
                                         const std::vector<std::string>& spared) {
  QM_TRY_ASSIGN(const std::optional<SyncState> sync, vault_sync_state(vault));
  if (!sync)
    return std::uint64_t{0};
  QM_TRY_ASSIGN(const BlobUsage usage, blob_usage(vault));
  std::uint64_t total = usage.cached;
  if (total <= limit)
    return std::uint64_t{0};
  QM_TRY_ASSIGN(const std::vector<CachedFile> order, eviction_order(vault.db()));
  std::uint64_t evicted = 0;
  for (const CachedFile& file : order) {
    if (total <= limit)
      break;
    if (std::find(spared.begin(), spared.end(), file.item_id) != spared.end())
      continue;
    QM_TRY_ASSIGN(const std::optional<SecretString> offline,
                  device_local_get(vault, file.item_id, "offline"));
    // The mere presence of the value keeps the file; its content is not looked at.
    if (offline)
      continue;
    QM_TRY(evict_file(vault, file.item_id));
    // The minimum stops the unsigned total from wrapping round, which would make the loop evict
    // everything left.
    total -= std::min(total, file.bytes);
    evicted += file.bytes;
  }
  return evicted;
}

}  // namespace qm::core
