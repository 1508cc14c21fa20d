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

// The file of a blob: the blob directory, a sub-folder named by the id's first two bytes ("00"
// when the id is shorter or those bytes would split a character), then the id. Absent for an id
// that could leave the blob directory (empty, ".", "..", or holding "/" or a NUL byte): such
// ids come from synced bodies and are never used as paths.
std::optional<std::filesystem::path> blob_path(const std::filesystem::path& blob_dir,
                                               std::string_view blob_id);

// Writes the bytes as the blob's file: into "<path>.part", flushed to disk, then renamed over the
// blob path and the folder flushed, so a crash leaves either no blob or the whole one. Creates
// the sub-folder when missing. Fails with Io (an unusable id is Io too); a partial ".part" file
// is removed again.
DbResult<void> blob_write(const std::filesystem::path& blob_dir, std::string_view blob_id,
                          ByteView bytes);

// Removes the blob's file; every failure, a missing file included, is ignored.
void blob_remove(const std::filesystem::path& blob_dir, std::string_view blob_id);

// True when the blob's file exists as a regular file.
bool blob_exists(const std::filesystem::path& blob_dir, std::string_view blob_id);

// Reads the whole blob file. Fails with Io.
DbResult<Bytes> blob_read(const std::filesystem::path& blob_dir, std::string_view blob_id);

// The blob ids of a file item: "SELECT blob_id FROM blobs WHERE file_item_id = ?1".
DbResult<std::vector<std::string>> blob_ids_for_item(Db& db, std::string_view file_item_id);

// Deletes the item's blob rows; runs inside the caller's transaction.
DbResult<void> blob_rows_delete_for_item(Db& db, std::string_view file_item_id);

}  // namespace qm::core
