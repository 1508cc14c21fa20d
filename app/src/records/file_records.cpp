/*
 * Writes the file, import, transfer, cache and shred records as JSON objects, one write_json
 * overload per type. The overloads share no state and only copy fields out, with no computing or
 * checking, so values must be final when they arrive. Each writes a complete object, which lets
 * one record be nested in another as TransferStatus does. The key strings are the contract with
 * whoever reads the output and do not follow a renamed member.
 */
#include "qm/app/records/file_records.h"

#include "qm/core/json/json_fields.h"

namespace qm::app {

void write_json(core::JsonWriter& w, const ScannedFile& r) {
  w.begin_object();
  core::json_field_string(w, "path", r.path);
  core::json_field_string(w, "name", r.name);
  core::json_field_u64(w, "size", r.size);
  core::json_field_string(w, "mime", r.mime);
  core::json_field_string(w, "kind", r.kind);
  core::json_field_string(w, "default_category", r.default_category);
  core::json_field_bool(w, "too_large", r.too_large);
  w.end_object();
}

// id and error are both optional and written independently. Nothing here enforces that just one is
// set, so that rule rests with the code filling the record.
void write_json(core::JsonWriter& w, const ImportResult& r) {
  w.begin_object();
  core::json_field_string(w, "path", r.path);
  core::json_field_string(w, "name", r.name);
  core::json_field_opt_string(w, "id", r.id);
  core::json_field_opt_string(w, "error", r.error);
  // Two separate flags rather than opposites: both may be false, and a reader cannot derive one
  // from the other.
  core::json_field_bool(w, "metadata_removed", r.metadata_removed);
  core::json_field_bool(w, "metadata_kept", r.metadata_kept);
  w.end_object();
}

// index is written exactly as stored, so whether counting starts at 0 or 1 is settled where the
// record is filled.
void write_json(core::JsonWriter& w, const ImportProgress& r) {
  w.begin_object();
  core::json_field_u64(w, "index", r.index);
  core::json_field_u64(w, "total", r.total);
  core::json_field_string(w, "name", r.name);
  w.end_object();
}

// Covers a file's description and its current state in one flat object, so a reader needs no
// second record.
void write_json(core::JsonWriter& w, const FileView& r) {
  w.begin_object();
  core::json_field_string(w, "id", r.id);
  core::json_field_string(w, "filename", r.filename);
  core::json_field_string(w, "mime", r.mime);
  core::json_field_string(w, "kind", r.kind);
  core::json_field_u64(w, "size", r.size);
  core::json_field_string(w, "category", r.category);
  core::json_field_bool(w, "sensitive", r.sensitive);
  // Width and height are optional separately, leaving room for files without dimensions.
  core::json_field_opt_u64(w, "width", r.width);
  core::json_field_opt_u64(w, "height", r.height);
  core::json_field_string_list(w, "tags", r.tags);
  core::json_field_string(w, "notes", r.notes);
  // The import and update times are signed integers, whereas taken_at is optional text, so a
  // reader must not treat the three alike.
  core::json_field_i64(w, "imported_at", r.imported_at);
  core::json_field_i64(w, "updated_at", r.updated_at);
  core::json_field_opt_string(w, "taken_at", r.taken_at);
  core::json_field_bool(w, "metadata_removed", r.metadata_removed);
  core::json_field_bool(w, "has_thumb", r.has_thumb);
  core::json_field_bool(w, "has_preview", r.has_preview);
  core::json_field_bool(w, "local", r.local);
  core::json_field_bool(w, "offline", r.offline);
  core::json_field_bool(w, "uploading", r.uploading);
  core::json_field_bool(w, "deleted", r.deleted);
  w.end_object();
}

// Gives raw byte counts: 512 of 2048 is written as those two numbers, and the percentage is left
// to the reader. A total of 0 therefore needs no special case here.
void write_json(core::JsonWriter& w, const TransferProgress& r) {
  w.begin_object();
  core::json_field_string(w, "item_id", r.item_id);
  core::json_field_string(w, "name", r.name);
  core::json_field_string(w, "direction", r.direction);
  core::json_field_u64(w, "done_bytes", r.done_bytes);
  core::json_field_u64(w, "total_bytes", r.total_bytes);
  w.end_object();
}

void write_json(core::JsonWriter& w, const TransferStatus& r) {
  w.begin_object();
  core::json_field_bool(w, "paused", r.paused);
  // The running transfer is nested through the TransferProgress overload, so a field added there
  // also appears here. Null means no transfer is active; the key is present either way.
  w.key("active");
  if (r.active)
    write_json(w, *r.active);
  else
    w.null();
  core::json_field_u64(w, "pending_files", r.pending_files);
  core::json_field_u64(w, "pending_bytes", r.pending_bytes);
  core::json_field_opt_string(w, "error", r.error);
  w.end_object();
}

// The four sizes are written side by side without a sum, so comparing usage with the limit is up
// to the reader.
void write_json(core::JsonWriter& w, const FileCacheInfo& r) {
  w.begin_object();
  core::json_field_u64(w, "cached_bytes", r.cached_bytes);
  core::json_field_u64(w, "pending_bytes", r.pending_bytes);
  core::json_field_u64(w, "derived_bytes", r.derived_bytes);
  core::json_field_u64(w, "limit_bytes", r.limit_bytes);
  w.end_object();
}

// One record per path, with an optional error, so a batch can report a failure for one path beside
// successes for others.
void write_json(core::JsonWriter& w, const ShredResult& r) {
  w.begin_object();
  core::json_field_string(w, "path", r.path);
  core::json_field_opt_string(w, "error", r.error);
  w.end_object();
}

}  // namespace qm::app
