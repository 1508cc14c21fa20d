/*
 * Writes the sync records as JSON objects for their readers outside this code. Each writer opens
 * an object, emits its fields in a fixed order and closes it, so writers can be nested as values:
 * the sync info embeds the account and the status this way. The key strings are the contract with
 * whoever parses the output, so renaming a struct field must not rename its key.
 */
#include "qm/app/sync/sync_records.h"

#include "qm/core/json/json_fields.h"

namespace qm::app {
namespace {

// Describes the connection only; the device token is not part of SyncState's output here.
void write_sync_account(core::JsonWriter& w, const core::SyncState& account) {
  w.begin_object();
  core::json_field_string(w, "server_url", account.server_url);
  core::json_field_string(w, "email", account.email);
  core::json_field_string(w, "device_id", account.device_id);
  core::json_field_string(w, "role", account.role);
  core::json_field_i64(w, "last_seen_revision", account.last_seen_revision);
  core::json_field_opt_i64(w, "last_sync_at", account.last_sync_at);
  w.end_object();
}

}  // namespace

void write_json(core::JsonWriter& w, const SyncInfo& info) {
  w.begin_object();
  core::json_field_string(w, "default_server", info.default_server);
  // A key must be followed by exactly one value, so a vault without a connection writes an
  // explicit null and "remote" is present in both cases.
  w.key("remote");
  if (info.remote)
    write_sync_account(w, *info.remote);
  else
    w.null();
  w.key("status");
  write_json(w, info.status);
  w.end_object();
}

}  // namespace qm::app

namespace qm::core::sync {

void write_json(JsonWriter& w, const Device& device) {
  w.begin_object();
  json_field_string(w, "id", device.id);
  json_field_string(w, "name", device.name);
  json_field_string(w, "platform", device.platform);
  json_field_i64(w, "created_at", device.created_at);
  json_field_i64(w, "last_seen", device.last_seen);
  json_field_bool(w, "current", device.current);
  w.end_object();
}

// The code, note and use fields go through the optional writers, so an absent value is not
// confused with an empty text or time 0.
void write_json(JsonWriter& w, const Invite& invite) {
  w.begin_object();
  json_field_opt_string(w, "code", invite.code);
  json_field_string(w, "id", invite.id);
  json_field_opt_string(w, "note", invite.note);
  json_field_i64(w, "created_at", invite.created_at);
  json_field_i64(w, "expires_at", invite.expires_at);
  json_field_opt_string(w, "used_by_email", invite.used_by_email);
  json_field_opt_i64(w, "used_at", invite.used_at);
  w.end_object();
}

void write_json(JsonWriter& w, const AdminUser& user) {
  w.begin_object();
  json_field_string(w, "id", user.id);
  json_field_string(w, "email", user.email);
  json_field_string(w, "role", user.role);
  json_field_i64(w, "created_at", user.created_at);
  json_field_bool(w, "disabled", user.disabled);
  json_field_i64(w, "device_count", user.device_count);
  json_field_i64(w, "item_count", user.item_count);
  json_field_i64(w, "used_bytes", user.used_bytes);
  // Optional, unlike used_bytes: an account without a quota of its own stays distinct from one
  // whose quota is 0.
  json_field_opt_i64(w, "quota_bytes", user.quota_bytes);
  w.end_object();
}

void write_json(JsonWriter& w, const ServerStats& stats) {
  w.begin_object();
  json_field_i64(w, "accounts", stats.accounts);
  json_field_i64(w, "items", stats.items);
  // Disk sizes are unsigned 64-bit values and need the u64 writer, while the counts above are
  // signed.
  json_field_u64(w, "disk_total_bytes", stats.disk_total_bytes);
  json_field_u64(w, "disk_free_bytes", stats.disk_free_bytes);
  json_field_string(w, "version", stats.version);
  w.end_object();
}

}  // namespace qm::core::sync
