/*
 * Keeps the blobs table in step with the blobs that file items name and the blob files in the
 * vault's directory. The item's body says which blobs a part has; a row says whether such a blob
 * is cached or still waits for upload, and a blob counts as present only when both its row and its
 * file are there. An import writes its rows as pending before the item is inserted, and marking
 * them uploaded turns them to cached. The missing-blob check also repairs: it drops rows whose
 * files are gone.
 */
#include "qm/core/vault/file_rows.h"

#include <sys/stat.h>

#include <algorithm>

#include "qm/core/crypto/aad.h"
#include "qm/core/crypto/envelope.h"
#include "qm/core/files/blob_id.h"
#include "qm/core/util/base64.h"
#include "qm/core/vault/blob_store.h"
#include "qm/core/vault/file_blob_refs.h"
#include "qm/core/vault/item_index.h"
#include "qm/core/vault/item_store.h"
#include "qm/core/vault/transaction.h"

namespace qm::core {
namespace {

using nlohmann::json;

// Null stands for a missing image; completed_body erases it again, so the body ends up without the
// member.
json derived_ref(const std::optional<DerivedBlob>& blob) {
  if (!blob)
    return nullptr;
  return blob_ref_json(blob->blob_id, blob->size, blob->width, blob->height, blob->mime);
}

// Builds the body from the import's metadata and then overwrites the members that describe the
// content, so metadata cannot supply its own size, key or chunk list.
DbResult<json> completed_body(Vault& vault, const ImportedFile& file) {
  QM_TRY_ASSIGN(const Key32* vault_key, vault_unlocked_key(vault));
  QM_TRY_ASSIGN(const Bytes sealed_key,
                envelope_seal(*vault_key, aad_file_key(file.item_id), file.file_key.view()));
  json body = file.metadata.is_object() ? file.metadata : json::object();
  body["size"] = file.content.size;
  body["sha256"] = file.content.sha256;
  body["file_key"] = base64_encode(sealed_key);
  body["chunks"] = file.content.chunks;
  body["thumb"] = derived_ref(file.thumb);
  body["preview"] = derived_ref(file.preview);
  // Nulls that came with the metadata go too, not just a missing thumb or preview. This runs
  // before the imported_at check, so a null imported_at is replaced by the current time. Erasing
  // returns the next position, which is why the loop does not advance by itself.
  for (auto it = body.begin(); it != body.end();)
    it = it->is_null() ? body.erase(it) : std::next(it);
  if (!body.contains("imported_at"))
    body["imported_at"] = vault.now();
  return body;
}

// Chunk i of the content gets chunk index i, while the thumbnail and preview get fixed indexes of
// their own. The sizes stored are the sealed ones, unlike the sizes in the body. chunk_sizes must
// be as long as chunks, as at() throws otherwise.
DbResult<void> insert_rows(Db& db, const ImportedFile& file, std::int64_t now) {
  const SealedContent& content = file.content;
  for (std::size_t i = 0; i < content.chunks.size(); ++i)
    QM_TRY(blob_row_insert_pending(db, content.chunks[i], file.item_id,
                                   static_cast<std::int64_t>(i), content.chunk_sizes.at(i), now));
  if (file.thumb)
    QM_TRY(blob_row_insert_pending(db, file.thumb->blob_id, file.item_id, kThumbnailChunkIndex,
                                   file.thumb->sealed_size, now));
  if (file.preview)
    QM_TRY(blob_row_insert_pending(db, file.preview->blob_id, file.item_id, kPreviewChunkIndex,
                                   file.preview->sealed_size, now));
  return {};
}

// Tells three cases apart: no value for no row, an empty text for a row with a null state, and
// otherwise the state itself.
DbResult<std::optional<std::string>> blob_state(Db& db, std::string_view blob_id) {
  QM_TRY_ASSIGN(Statement stmt, db.prepare("SELECT state FROM blobs WHERE blob_id = ?1"));
  QM_TRY(stmt.bind(1, blob_id));
  QM_TRY_ASSIGN(const bool row, stmt.step());
  if (!row)
    return std::optional<std::string>();
  QM_TRY_ASSIGN(std::optional<std::string> state, stmt.optional_text(0));
  // A row without a state is still a row: it is here, just not waiting for upload.
  return std::optional<std::string>(state.value_or(std::string()));
}

}  // namespace

DbResult<ItemSummary> vault_file_import(Vault& vault, ImportedFile file) {
  QM_TRY_ASSIGN(const json body, completed_body(vault, file));
  const std::int64_t now = vault.now();
  Db& db = vault.db();
  // The transaction covers the blob rows alone. The item is inserted after it has ended, so a
  // failed insert cannot roll the rows back.
  QM_TRY(run_in_transaction(db, [&]() { return insert_rows(db, file, now); }));
  auto inserted = vault_insert_item(vault, file.item_id, ItemType::kFile, body);
  if (!inserted.ok()) {
    // Takes back the committed rows and removes the blob files they name. If this cleanup fails,
    // its error is returned in place of the insert's.
    QM_TRY(blobs_delete_for_item(vault, file.item_id));
    return inserted;
  }
  return inserted;
}

// Returns chunk index and blob id, in the body's order, for each blob of the part that is not
// fully here. It is more than a query, as it may delete rows on the way.
DbResult<std::vector<std::pair<std::int64_t, std::string>>> file_missing_blobs(
    Vault& vault, std::string_view item_id, ContentPart part) {
  QM_TRY_ASSIGN(const Item item, vault_get_item(vault, item_id));
  const std::vector<BlobRef> refs = file_item_blob_refs(item.body, part);
  // All ids are checked before the first row is touched, so a corrupt body changes nothing in the
  // table.
  for (const BlobRef& ref : refs)
    if (!blob_id_valid(ref.blob_id))
      return VaultError::corrupt("chunks");
  std::vector<std::pair<std::int64_t, std::string>> missing;
  Db& db = vault.db();
  for (const BlobRef& ref : refs) {
    QM_TRY_ASSIGN(const std::optional<std::string> state, blob_state(db, ref.blob_id));
    // Both are required: a file without a row is listed as missing, and so is a row without a
    // file.
    if (state && blob_exists(vault.blob_dir(), ref.blob_id))
      continue;
    // A cached row whose file is gone is deleted, since it claims a blob that is not held. A
    // pending row in the same position is kept, so the record that its upload is still due
    // survives, but the blob is listed as missing all the same.
    if (state && *state != "pending_upload")
      QM_TRY(db_run(db, "DELETE FROM blobs WHERE blob_id = ?1", ref.blob_id));
    missing.emplace_back(ref.chunk_index, ref.blob_id);
  }
  return missing;
}

// A part that names no blobs has none missing, so the answer is true for an item without a
// thumbnail or preview.
DbResult<bool> file_all_chunks_local(Vault& vault, std::string_view item_id, ContentPart part) {
  QM_TRY_ASSIGN(const auto missing, file_missing_blobs(vault, item_id, part));
  return missing.empty();
}

// Despite the name the result is a yes or no: whether at least one blob of the item still waits
// for upload.
DbResult<bool> blob_count_in_state(Vault& vault, std::string_view item_id) {
  QM_TRY_ASSIGN(
      Statement stmt,
      vault.db().prepare("SELECT COUNT(*) FROM blobs WHERE file_item_id = ?1 AND state = ?2"));
  QM_TRY(stmt.bind_all(item_id, "pending_upload"));
  QM_TRY_ASSIGN(const bool row, stmt.step());
  if (!row)
    return false;
  QM_TRY_ASSIGN(const std::int64_t count, stmt.integer(0));
  return count > 0;
}

// Lists the blobs waiting for upload, grouped by item and in chunk order. The join leaves out rows
// whose item does not exist, such as those of an import that has written its rows but not yet its
// item.
DbResult<std::vector<PendingBlob>> blobs_in_state(Vault& vault) {
  QM_TRY_ASSIGN(Statement stmt,
                vault.db().prepare("SELECT b.blob_id, b.file_item_id, b.size FROM blobs b JOIN "
                                   "items i ON i.id = b.file_item_id WHERE b.state = ?1 ORDER "
                                   "BY b.file_item_id, b.chunk_index"));
  QM_TRY(stmt.bind(1, "pending_upload"));
  std::vector<PendingBlob> pending;
  for (;;) {
    QM_TRY_ASSIGN(const bool row, stmt.step());
    if (!row)
      return pending;
    PendingBlob blob;
    QM_TRY_ASSIGN(blob.blob_id, stmt.text(0));
    QM_TRY_ASSIGN(blob.file_item_id, stmt.text(1));
    QM_TRY_ASSIGN(const std::int64_t size, stmt.integer(2));
    // A negative stored size becomes 0; cast directly, -1 would turn into 18446744073709551615.
    blob.size = static_cast<std::uint64_t>(std::max<std::int64_t>(size, 0));
    pending.push_back(std::move(blob));
  }
}

// Takes the ids from the body, not from the table, so blobs without a row are included. They come
// as file, thumbnail, preview, and one invalid id fails the whole call.
DbResult<std::vector<std::string>> file_all_blob_ids(Vault& vault, std::string_view item_id) {
  QM_TRY_ASSIGN(const Item item, vault_get_item(vault, item_id));
  std::vector<std::string> ids;
  for (const ContentPart part : {ContentPart::kFile, ContentPart::kThumb, ContentPart::kPreview})
    for (BlobRef& ref : file_item_blob_refs(item.body, part)) {
      if (!blob_id_valid(ref.blob_id))
        return VaultError::corrupt("chunks");
      ids.push_back(std::move(ref.blob_id));
    }
  return ids;
}

// The item id in the condition keeps a blob recorded under another item unchanged. An id without a
// row is passed over without an error.
DbResult<void> blobs_mark_pending(Vault& vault, std::string_view item_id,
                                  const std::vector<std::string>& blob_ids) {
  for (const std::string& id : blob_ids)
    QM_TRY(db_run(vault.db(),
                  "UPDATE blobs SET state = ?1 WHERE blob_id = ?2 AND file_item_id = ?3",
                  "pending_upload", id, item_id));
  return {};
}

// The upsert below relies on blob_id being unique, so the count is 0 or 1.
DbResult<std::uint64_t> blob_row_count(Vault& vault, std::string_view blob_id) {
  QM_TRY_ASSIGN(Statement stmt,
                vault.db().prepare("SELECT COUNT(*) FROM blobs WHERE blob_id = ?1"));
  QM_TRY(stmt.bind(1, blob_id));
  QM_TRY_ASSIGN(const bool row, stmt.step());
  if (!row)
    return std::uint64_t{0};
  QM_TRY_ASSIGN(const std::int64_t count, stmt.integer(0));
  return static_cast<std::uint64_t>(std::max<std::int64_t>(count, 0));
}

// Only a pending row changes. Repeating the call, or naming a blob that has no row, succeeds and
// does nothing.
DbResult<void> blob_mark_uploaded(Vault& vault, std::string_view blob_id) {
  QM_TRY(db_run(vault.db(), "UPDATE blobs SET state = ?1 WHERE blob_id = ?2 AND state = ?3",
                "cached", blob_id, "pending_upload"));
  return {};
}

// For a blob that already has a row, only the state and the access time are replaced; its item,
// chunk index and size stay as first recorded, whatever is passed here.
DbResult<void> blob_row_upsert_cached(Vault& vault, std::string_view blob_id,
                                      std::string_view item_id, std::int64_t chunk_index,
                                      std::uint64_t size) {
  QM_TRY(db_run(vault.db(),
                "INSERT INTO blobs (blob_id, file_item_id, chunk_index, size, state, last_access) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(blob_id) DO UPDATE SET state = "
                "excluded.state, last_access = excluded.last_access",
                blob_id, item_id, chunk_index, static_cast<std::int64_t>(size), "cached",
                vault.now()));
  return {};
}

DbResult<void> blobs_mark_uploaded(Vault& vault, const std::vector<std::string>& blob_ids) {
  if (blob_ids.empty())
    return {};
  // One transaction serves the whole list, and the first failing update ends it with that error.
  return run_in_transaction(vault.db(), [&]() -> DbResult<void> {
    for (const std::string& id : blob_ids)
      QM_TRY(blob_mark_uploaded(vault, id));
    return {};
  });
}

DbResult<void> blob_rows_upsert_cached(Vault& vault, const std::vector<CachedBlobRow>& rows) {
  if (rows.empty())
    return {};
  return run_in_transaction(vault.db(), [&]() -> DbResult<void> {
    for (const CachedBlobRow& row : rows)
      QM_TRY(blob_row_upsert_cached(vault, row.blob_id, row.item_id, row.chunk_index, row.size));
    return {};
  });
}

DbResult<void> blobs_touch(Vault& vault, const std::vector<std::string>& blob_ids) {
  if (blob_ids.empty())
    return {};
  // The time is part of the text; only the ids, which come from bodies, are parameters.
  std::string sql =
      "UPDATE blobs SET last_access = " + std::to_string(vault.now()) + " WHERE blob_id IN (";
  // Writes one placeholder for each id, so three ids give "?, ?, ?". SQL parameters count from 1,
  // hence the i + 1 when binding.
  for (std::size_t i = 0; i < blob_ids.size(); ++i)
    sql += i == 0 ? "?" : ", ?";
  sql += ")";
  QM_TRY_ASSIGN(Statement stmt, vault.db().prepare(sql));
  for (std::size_t i = 0; i < blob_ids.size(); ++i)
    QM_TRY(stmt.bind(static_cast<int>(i + 1), blob_ids[i]));
  QM_TRY(stmt.run());
  return {};
}

DbResult<void> blobs_delete_for_item(Vault& vault, std::string_view item_id) {
  Db& db = vault.db();
  // The ids must be read before the rows go, as the rows are the only list of files used here.
  // Files are removed only after the row deletion has succeeded.
  QM_TRY_ASSIGN(const std::vector<std::string> ids, blob_ids_for_item(db, item_id));
  QM_TRY(blob_rows_delete_for_item(db, item_id));
  for (const std::string& id : ids)
    blob_remove(vault.blob_dir(), id);
  return {};
}

// Counts files, trashed ones included, that lack at least one chunk here, so a file with nine of
// ten chunks present counts as well. Thumbnails and previews play no part. Each file's body is
// loaded and checked, and stale rows are dropped along the way.
DbResult<std::size_t> files_remote_only(Vault& vault) {
  QM_TRY_ASSIGN(const SummaryList files, vault_list_summaries(vault, ItemType::kFile));
  QM_TRY_ASSIGN(const SummaryList trash, vault_list_trash(vault));
  std::size_t remote_only = 0;
  for (const SummaryList* list : {&files, &trash}) {
    for (const ItemSummary& file : *list) {
      // The trash holds items of other types too.
      if (file.type != ItemType::kFile)
        continue;
      QM_TRY_ASSIGN(const auto missing, file_missing_blobs(vault, file.id, ContentPart::kFile));
      if (!missing.empty())
        ++remote_only;
    }
  }
  return remote_only;
}

}  // namespace qm::core
