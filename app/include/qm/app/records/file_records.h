// app/records/file_records.h — the records with which the file commands answer and the file
// events carry: scanned candidates, import results and progress, a file's record for its
// detail view, and the transfer status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/json/json_writer.h"

namespace qm::app {

struct ScannedFile {
  std::string path;
  std::string name;
  std::uint64_t size = 0;
  std::string mime;
  std::string kind;
  std::string default_category;
  bool too_large = false;
};

struct ImportResult {
  std::string path;
  std::string name;
  std::optional<std::string> id;
  std::optional<std::string> error;
  bool metadata_removed = false;
  bool metadata_kept = false;
};

struct ImportProgress {
  std::uint64_t index = 0;
  std::uint64_t total = 0;
  std::string name;
};

struct FileView {
  std::string id;
  std::string filename;
  std::string mime;
  std::string kind;
  std::uint64_t size = 0;
  std::string category;
  bool sensitive = false;
  std::optional<std::uint64_t> width;
  std::optional<std::uint64_t> height;
  std::vector<std::string> tags;
  std::string notes;
  std::int64_t imported_at = 0;
  std::int64_t updated_at = 0;
  std::optional<std::string> taken_at;
  bool metadata_removed = false;
  bool has_thumb = false;
  bool has_preview = false;
  bool local = false;
  bool offline = false;
  bool uploading = false;
  bool deleted = false;
};

struct TransferProgress {
  std::string item_id;
  std::string name;
  std::string direction;  // "upload" or "download"
  std::uint64_t done_bytes = 0;
  std::uint64_t total_bytes = 0;

  friend bool operator==(const TransferProgress&, const TransferProgress&) = default;
};

struct TransferStatus {
  bool paused = false;
  std::optional<TransferProgress> active;
  std::uint64_t pending_files = 0;
  std::uint64_t pending_bytes = 0;
  std::optional<std::string> error;

  friend bool operator==(const TransferStatus&, const TransferStatus&) = default;
};

// The answer of file_cache_info: the cache's byte totals and its limit.
struct FileCacheInfo {
  std::uint64_t cached_bytes = 0;
  std::uint64_t pending_bytes = 0;
  std::uint64_t derived_bytes = 0;
  std::uint64_t limit_bytes = 0;
};

// One path of file_shred: null error when the file was destroyed.
struct ShredResult {
  std::string path;
  std::optional<std::string> error;
};

// Members in declaration order.
void write_json(core::JsonWriter& w, const ScannedFile& r);
void write_json(core::JsonWriter& w, const ImportResult& r);
void write_json(core::JsonWriter& w, const ImportProgress& r);
void write_json(core::JsonWriter& w, const FileView& r);
void write_json(core::JsonWriter& w, const TransferProgress& r);
void write_json(core::JsonWriter& w, const TransferStatus& r);
void write_json(core::JsonWriter& w, const FileCacheInfo& r);
void write_json(core::JsonWriter& w, const ShredResult& r);

}  // namespace qm::app
