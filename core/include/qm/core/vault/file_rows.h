// core/vault/file_rows.h — the blob rows of file items: which blobs are on this machine and
// which still wait for upload, the transaction that stores an imported file with its rows, and
// the questions the file commands ask of them. Every operation runs under the caller's vault
// mutex and takes no lock of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/crypto/key32.h"
#include "qm/core/files/file_chunks.h"
#include "qm/core/vault/item_summary.h"
#include "qm/core/vault/vault.h"

namespace qm::core {

// The parts of an imported file that the import hands to the vault.
struct ImportedFile {
  std::string item_id;
  const Key32& file_key;
  const SealedContent& content;
  const std::optional<DerivedBlob>& thumb;
  const std::optional<DerivedBlob>& preview;
  nlohmann::json metadata;  // the body members the import gathered ("filename", "mime", ...)
};

// Stores an imported file: seals its key under the Vault Key, completes the body ("size",
// "sha256", "file_key", "chunks", "thumb", "preview", null members dropped, "imported_at" now
// unless present), records one pending_upload row per blob (chunks in order, then thumbnail
// -1, then preview -2, one common last access) in one transaction, then inserts the item. When
// the item cannot be inserted the rows and their blob files are removed again. Fails with
// Locked, Crypto or Database.
DbResult<ItemSummary> vault_file_import(Vault& vault, ImportedFile file);

// The blobs of the part that are not on this machine, as (chunk index, blob id) in body
// order. A blob is here when it has a row and its file is a regular file; a row whose file is
// gone is deleted unless it is pending_upload. Fails as vault_get_item, and with Corrupt
// "chunks" for a body naming an id that is not a blob id.
DbResult<std::vector<std::pair<std::int64_t, std::string>>> file_missing_blobs(
    Vault& vault, std::string_view item_id, ContentPart part);

// True when no blob of the part is missing (with the row clean-up above).
DbResult<bool> file_all_chunks_local(Vault& vault, std::string_view item_id, ContentPart part);

// True when at least one blob row of the item is pending_upload.
DbResult<bool> blob_count_in_state(Vault& vault, std::string_view item_id);

// The number of file items, those in the trash included, of which at least one content chunk
// is not on this machine: their content exists only on the server. Fails with Locked while
// locked; the first error of an item ends the count.
DbResult<std::size_t> files_remote_only(Vault& vault);

// A blob row waiting for upload, of an item that exists.
struct PendingBlob {
  std::string blob_id;
  std::string file_item_id;
  std::uint64_t size = 0;
};

// Every pending_upload row whose item exists, by item id, then chunk index (so a file's preview
// and thumbnail come before its chunks). Fails with Database.
DbResult<std::vector<PendingBlob>> blobs_in_state(Vault& vault);

// Records a blob that is on this machine and on the server: a new row "cached", or an existing
// row turned "cached" keeping its item, index and size; the last access becomes now.
DbResult<void> blob_row_upsert_cached(Vault& vault, std::string_view blob_id,
                                      std::string_view item_id, std::int64_t chunk_index,
                                      std::uint64_t size);

// A blob written here that the server holds, as a download records it.
struct CachedBlobRow {
  std::string blob_id;
  std::string item_id;
  std::int64_t chunk_index = 0;
  std::uint64_t size = 0;
};

// blob_row_upsert_cached for each row, all in one transaction: nothing is recorded when one fails.
DbResult<void> blob_rows_upsert_cached(Vault& vault, const std::vector<CachedBlobRow>& rows);

// Every blob id the item's body names: its chunks in order, then its thumbnail, then its preview.
// Fails as vault_get_item (ItemNotFound once the item is gone), and with Corrupt "chunks" for a
// body naming an id that is not a blob id.
DbResult<std::vector<std::string>> file_all_blob_ids(Vault& vault, std::string_view item_id);

// Puts these blobs of the item back to pending_upload, whatever their state: the server does not
// hold them after all.
DbResult<void> blobs_mark_pending(Vault& vault, std::string_view item_id,
                                  const std::vector<std::string>& blob_ids);

// The number of rows of the blob.
DbResult<std::uint64_t> blob_row_count(Vault& vault, std::string_view blob_id);

// Turns an uploaded blob's row cached, only while it is still pending_upload.
DbResult<void> blob_mark_uploaded(Vault& vault, std::string_view blob_id);
// blob_mark_uploaded for each blob, all in one transaction.
DbResult<void> blobs_mark_uploaded(Vault& vault, const std::vector<std::string>& blob_ids);

// Sets the last access of these blobs to now, in one statement; nothing for an empty list.
DbResult<void> blobs_touch(Vault& vault, const std::vector<std::string>& blob_ids);

// Deletes the item's rows, then (only when that succeeded) their blob files.
DbResult<void> blobs_delete_for_item(Vault& vault, std::string_view item_id);

}  // namespace qm::core
