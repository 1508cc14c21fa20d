#include "qm/app/records/item_records.h"

#include <array>

#include "qm/app/command/vocabulary.h"
#include "qm/core/json/json_fields.h"

namespace qm::app {
namespace {

constexpr std::array<std::string_view, 9> kItemTypes = {"api_key",  "ssh_key",         "gpg_key",
                                                        "git_repo", "ai_subscription", "file",
                                                        "note",     "repo_secret",     "group"};

}  // namespace

std::span<const std::string_view> wire_texts(ItemType) {
  return kItemTypes;
}

void write_json(core::JsonWriter& w, const FileSummary& r) {
  w.begin_object();
  core::json_field_string(w, "mime", r.mime);
  core::json_field_u64(w, "size", r.size);
  core::json_field_string(w, "category", r.category);
  core::json_field_bool(w, "sensitive", r.sensitive);
  core::json_field_opt_u64(w, "width", r.width);
  core::json_field_opt_u64(w, "height", r.height);
  core::json_field_bool(w, "has_thumb", r.has_thumb);
  core::json_field_bool(w, "has_preview", r.has_preview);
  w.end_object();
}

void write_json(core::JsonWriter& w, const AccountSummary& r) {
  w.begin_object();
  core::json_field_string(w, "id", r.id);
  core::json_field_string(w, "title", r.title);
  core::json_field_string(w, "username", r.username);
  core::json_field_string(w, "host", r.host);
  w.end_object();
}

void write_json(core::JsonWriter& w, const NoteSummary& r) {
  w.begin_object();
  core::json_field_string(w, "format", r.format);
  core::json_field_list(w, "accounts", r.accounts);
  w.end_object();
}

void write_json(core::JsonWriter& w, const ItemSummary& r) {
  w.begin_object();
  core::json_field_string(w, "id", r.id);
  core::json_field_enum(w, "type", r.type);
  core::json_field_string(w, "title", r.title);
  core::json_field_string(w, "subtitle", r.subtitle);
  core::json_field_opt_string(w, "provider", r.provider);
  core::json_field_opt_string(w, "expires_at", r.expires_at);
  core::json_field_string_list(w, "tags", r.tags);
  core::json_field_opt_string(w, "group_id", r.group_id);
  // Left out, not null, for the other item types.
  if (r.file)
    core::json_field_record(w, "file", *r.file);
  if (r.note)
    core::json_field_record(w, "note", *r.note);
  core::json_field_i64(w, "updated_at", r.updated_at);
  core::json_field_bool(w, "deleted", r.deleted);
  w.end_object();
}

void write_json(core::JsonWriter& w, const ItemView& r) {
  w.begin_object();
  core::json_field_string(w, "id", r.id);
  core::json_field_enum(w, "type", r.type);
  core::json_field_value(w, "data", r.data);
  core::json_field_string_list(w, "secret_fields", r.secret_fields);
  core::json_field_i64(w, "updated_at", r.updated_at);
  w.end_object();
}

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

void write_json(core::JsonWriter& w, const HistoryEntry& r) {
  w.begin_object();
  core::json_field_u64(w, "index", r.index);
  core::json_field_i64(w, "changed_at", r.changed_at);
  w.end_object();
}

}  // namespace qm::app
