/*
 * Gives the file transfers their view of the vault: each method enters the open vault through
 * state_, makes one call there and passes its result or error on. blobs_upload_pending reads the
 * waiting blobs here, marks what the server took with blobs_mark_uploaded, and puts back what the
 * server still lacks with blobs_mark_pending. blobs_download starts from file_missing_blobs and
 * ends with blob_rows_upsert_cached, so the network work runs between these calls and not inside
 * one.
 */
#include "qm/app/files/blob_ledger.h"

namespace qm::app {

core::DbResult<std::filesystem::path> VaultBlobLedger::blob_dir() {
  return state_.with_open_vault(
      [](core::Vault& vault) -> core::DbResult<std::filesystem::path> { return vault.blob_dir(); });
}

core::DbResult<std::vector<core::PendingBlob>> VaultBlobLedger::blobs_in_state() {
  return state_.with_open_vault([](core::Vault& vault) { return core::blobs_in_state(vault); });
}

core::DbResult<std::vector<std::string>> VaultBlobLedger::file_all_blob_ids(
    std::string_view item_id) {
  return state_.with_open_vault(
      [&](core::Vault& vault) { return core::file_all_blob_ids(vault, item_id); });
}

core::DbResult<void> VaultBlobLedger::blobs_mark_pending(std::string_view item_id,
                                                         const std::vector<std::string>& blob_ids) {
  return state_.with_open_vault(
      [&](core::Vault& vault) { return core::blobs_mark_pending(vault, item_id, blob_ids); });
}

// Pairs of chunk index and blob id. PartDownload asks a second time after waiting for another
// download, to see whether that one has recorded the blob.
core::DbResult<std::vector<std::pair<std::int64_t, std::string>>>
VaultBlobLedger::file_missing_blobs(std::string_view item_id, core::ContentPart part) {
  return state_.with_open_vault(
      [&](core::Vault& vault) { return core::file_missing_blobs(vault, item_id, part); });
}

core::DbResult<void> VaultBlobLedger::blob_rows_upsert_cached(
    const std::vector<core::CachedBlobRow>& rows) {
  return state_.with_open_vault(
      [&](core::Vault& vault) { return core::blob_rows_upsert_cached(vault, rows); });
}

core::DbResult<bool> VaultBlobLedger::file_all_chunks_local(std::string_view item_id,
                                                            core::ContentPart part) {
  return state_.with_open_vault(
      [&](core::Vault& vault) { return core::file_all_chunks_local(vault, item_id, part); });
}

// Zero is a useful answer: when a waiting blob is gone from disk, upload_file reports the file as
// missing only if rows remain.
core::DbResult<std::uint64_t> VaultBlobLedger::blob_row_count(std::string_view blob_id) {
  return state_.with_open_vault(
      [&](core::Vault& vault) { return core::blob_row_count(vault, blob_id); });
}

core::DbResult<void> VaultBlobLedger::blobs_mark_uploaded(
    const std::vector<std::string>& blob_ids) {
  return state_.with_open_vault(
      [&](core::Vault& vault) { return core::blobs_mark_uploaded(vault, blob_ids); });
}

}  // namespace qm::app
