// app/files/blob_ledger.h — what the blob transfer asks of the vault's blob rows, one database
// step per call: which blobs wait for upload, which blobs a file names and which of them are not
// on this machine, and the changes of state an upload or a download makes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm/app/state/app_state.h"
#include "qm/core/vault/db.h"
#include "qm/core/vault/file_rows.h"

namespace qm::app {

// Every call fails with NotCreated while no vault is open and with the store's own error
// otherwise; none holds a lock once it returns.
class BlobLedger {
 public:
  virtual ~BlobLedger() = default;

  // The blob folder of the open vault.
  virtual core::DbResult<std::filesystem::path> blob_dir() = 0;
  // The pending_upload rows of existing items, by item id and chunk index.
  virtual core::DbResult<std::vector<core::PendingBlob>> blobs_in_state() = 0;
  // The item's chunks, thumbnail and preview, in that order (ItemNotFound once it is gone).
  virtual core::DbResult<std::vector<std::string>> file_all_blob_ids(std::string_view item_id) = 0;
  // Puts those blobs of the item back to pending_upload.
  virtual core::DbResult<void> blobs_mark_pending(std::string_view item_id,
                                                  const std::vector<std::string>& blob_ids) = 0;
  // The part's blobs that are not on this machine, as (chunk index, blob id).
  virtual core::DbResult<std::vector<std::pair<std::int64_t, std::string>>> file_missing_blobs(
      std::string_view item_id, core::ContentPart part) = 0;
  // Records blobs written here as cached, last access now, in one step.
  virtual core::DbResult<void> blob_rows_upsert_cached(
      const std::vector<core::CachedBlobRow>& rows) = 0;
  // Whether every blob of the part is on this machine.
  virtual core::DbResult<bool> file_all_chunks_local(std::string_view item_id,
                                                     core::ContentPart part) = 0;
  // The number of rows of the blob.
  virtual core::DbResult<std::uint64_t> blob_row_count(std::string_view blob_id) = 0;
  // The rows of uploaded blobs turned cached, each only while it is still pending_upload, in one
  // step.
  virtual core::DbResult<void> blobs_mark_uploaded(const std::vector<std::string>& blob_ids) = 0;
};

// The ledger of the state's open vault: each call takes the vault mutex for its one step.
class VaultBlobLedger final : public BlobLedger {
 public:
  explicit VaultBlobLedger(AppState& state) : state_(state) {}

  core::DbResult<std::filesystem::path> blob_dir() override;
  core::DbResult<std::vector<core::PendingBlob>> blobs_in_state() override;
  core::DbResult<std::vector<std::string>> file_all_blob_ids(std::string_view item_id) override;
  core::DbResult<void> blobs_mark_pending(std::string_view item_id,
                                          const std::vector<std::string>& blob_ids) override;
  core::DbResult<std::vector<std::pair<std::int64_t, std::string>>> file_missing_blobs(
      std::string_view item_id, core::ContentPart part) override;
  core::DbResult<void> blob_rows_upsert_cached(
      const std::vector<core::CachedBlobRow>& rows) override;
  core::DbResult<bool> file_all_chunks_local(std::string_view item_id,
                                             core::ContentPart part) override;
  core::DbResult<std::uint64_t> blob_row_count(std::string_view blob_id) override;
  core::DbResult<void> blobs_mark_uploaded(const std::vector<std::string>& blob_ids) override;

 private:
  AppState& state_;
};

}  // namespace qm::app
