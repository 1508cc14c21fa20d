// app/sync/sync_records.h — what the sync page reads: the connection and status of sync_info,
// and the account server's device and administration records in the form the page takes them
// (members in a fixed order, an absent value written as null).
#pragma once

#include <optional>
#include <string>

#include "qm/app/sync/sync_status.h"
#include "qm/core/json/json_writer.h"
#include "qm/core/sync/admin_records.h"
#include "qm/core/vault/vault_sync.h"

namespace qm::app {

// The answer of sync_info.
struct SyncInfo {
  std::string default_server;
  std::optional<core::SyncState> remote;  // none while the vault is not connected
  SyncStatus status;
};

// {"default_server", "remote": SyncAccount or null, "status"}; SyncAccount is {"server_url",
// "email", "device_id", "role", "last_seen_revision", "last_sync_at"}.
void write_json(core::JsonWriter& w, const SyncInfo& info);

}  // namespace qm::app

// Found by argument-dependent lookup wherever the records (or lists of them) are written.
namespace qm::core::sync {

// {"id","name","platform","created_at","last_seen","current"}.
void write_json(JsonWriter& w, const Device& device);
// {"code","id","note","created_at","expires_at","used_by_email","used_at"}.
void write_json(JsonWriter& w, const Invite& invite);
// {"id","email","role","created_at","disabled","device_count","item_count","used_bytes",
// "quota_bytes"}.
void write_json(JsonWriter& w, const AdminUser& user);
// {"accounts","items","disk_total_bytes","disk_free_bytes","version"}.
void write_json(JsonWriter& w, const ServerStats& stats);

}  // namespace qm::core::sync
