// core/vault/blob_store.h — where the sealed blobs of file items lie beside the vault file, and
// the blob rows the item store and the vault merge touch.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/vault/db.h"

namespace qm::core {

// The file of a blob: the blob directory, a sub-folder named by the id's first two characters,
// then the id. Absent for an id that is not a blob id (blob_id_valid): ids come from synced
// bodies and rows, and nothing else is ever used as a path.
std::optional<std::filesystem::path> blob_path(const std::filesystem::path& blob_dir,
                                               std::string_view blob_id);

// Writes the bytes as the blob's file: into a temporary file of this write alone (created
// exclusively under a random name in the sub-folder), flushed to disk, renamed over the blob
// path, then the folder flushed, so a crash leaves either no blob or the whole one. Writers of
// one blob id in this process take turns. Creates the sub-folder when missing. Fails with Io,
// Crypto RandomUnavailable, or Corrupt "chunks" for an id that is not a blob id; the temporary
// file is removed again on failure, and so is the blob when its folder cannot be flushed.
DbResult<void> blob_write(const std::filesystem::path& blob_dir, std::string_view blob_id,
                          ByteView bytes);

// Writes a copy of a blob the server holds, as blob_write does but without waiting for the disk:
// a copy that a crash leaves short or damaged fails to open when read, is dropped then, and is
// fetched again (file_blobs_drop_damaged).
DbResult<void> blob_write_copy(const std::filesystem::path& blob_dir, std::string_view blob_id,
                               ByteView bytes);

// The blobs of one file written as blob_write writes each, with the waits for the disk taken
// together: add() writes a blob into its temporary file and starts its way to the disk; commit()
// flushes every temporary file to disk, renames each over its blob, then flushes their folders.
// Until commit() has succeeded, releasing the batch removes every file it wrote, blobs and
// temporary files alike. One file's chunks stay open until the commit (at most 51 of them).
class BlobBatch {
 public:
  explicit BlobBatch(std::filesystem::path blob_dir);
  BlobBatch(const BlobBatch&) = delete;
  BlobBatch& operator=(const BlobBatch&) = delete;
  ~BlobBatch();

  // Fails as blob_write does, before anything of this blob is left behind.
  DbResult<void> add(std::string_view blob_id, ByteView bytes);
  // Fails with Io when a file or a folder cannot be flushed or a file cannot be renamed.
  DbResult<void> commit();

 private:
  struct Pending;
  std::filesystem::path blob_dir_;
  std::vector<Pending> pending_;
  bool committed_ = false;
};

// Removes the blob's file; every failure, a missing file included, is ignored.
void blob_remove(const std::filesystem::path& blob_dir, std::string_view blob_id);

// True when the blob's file exists as a regular file.
bool blob_exists(const std::filesystem::path& blob_dir, std::string_view blob_id);

// Reads the whole blob file into `out`. Gives 0, or the system's error number (EINVAL for an id
// that is not a blob id), so that callers can tell a missing file (ENOENT) from a failing one.
int blob_read_into(const std::filesystem::path& blob_dir, std::string_view blob_id, Bytes& out);

// Reads the whole blob file. Fails with Io, or Corrupt "chunks" for an id that is not a blob id.
DbResult<Bytes> blob_read(const std::filesystem::path& blob_dir, std::string_view blob_id);

// The blob ids of a file item: "SELECT blob_id FROM blobs WHERE file_item_id = ?1".
DbResult<std::vector<std::string>> blob_ids_for_item(Db& db, std::string_view file_item_id);

// Records a blob written on this machine that the account server does not have yet: state
// "pending_upload" with the given last access.
DbResult<void> blob_row_insert_pending(Db& db, std::string_view blob_id,
                                       std::string_view file_item_id, std::int64_t chunk_index,
                                       std::uint64_t size, std::int64_t last_access);

// Deletes the item's blob rows; runs inside the caller's transaction.
DbResult<void> blob_rows_delete_for_item(Db& db, std::string_view file_item_id);

}  // namespace qm::core
