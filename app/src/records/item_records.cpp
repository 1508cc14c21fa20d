/*
 * Turns item, conversion-preview and history records into JSON objects, with one write_json
 * overload per type that writes its members in a fixed order.
 */
#include "qm/app/records/item_records.h"

#include "qm/core/json/json_fields.h"

namespace qm::app {

void write_json(core::JsonWriter& w, const ItemView& r) {
  w.begin_object();
  core::json_field_string(w, "id", r.id);
  core::json_field_string(w, "type", core::item_type_text(r.type));
  core::json_field_value(w, "data", r.data);
  core::json_field_string_list(w, "secret_fields", r.secret_fields);
  core::json_field_i64(w, "updated_at", r.updated_at);
  w.end_object();
}

// The password is handed to the writer as the record holds it, without masking, so whatever the
// writer collects has to be treated as a secret too.
void write_json(core::JsonWriter& w, const ConvertPreviewEntry& r) {
  w.begin_object();
  core::json_field_string(w, "title", r.title);
  core::json_field_string(w, "username", r.username);
  core::json_field_string(w, "password", r.password);
  core::json_field_string(w, "url", r.url);
  core::json_field_string(w, "notes", r.notes);
  w.end_object();
}

void write_json(core::JsonWriter& w, const ConvertPreview& r) {
  w.begin_object();
  core::json_field_list(w, "entries", r.entries);
  core::json_field_string_list(w, "skipped", r.skipped);
  w.end_object();
}

// The index is written unsigned and the time signed, so a caller must not swap the two helpers.
void write_json(core::JsonWriter& w, const HistoryEntry& r) {
  w.begin_object();
  core::json_field_u64(w, "index", r.index);
  core::json_field_i64(w, "changed_at", r.changed_at);
  w.end_object();
}

}  // namespace qm::app
