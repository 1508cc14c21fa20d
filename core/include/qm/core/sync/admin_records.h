// core/sync/admin_records.h — the device, administration and blob records of the account
// server.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/json/json_value_read.h"
#include "qm/core/json/json_writer.h"

namespace qm::core::sync {

struct Device {
  std::string id;
  std::string name;
  std::string platform;
  std::int64_t created_at = 0;
  std::int64_t last_seen = 0;
  bool current = false;
};

struct Invite {
  std::optional<std::string> code;  // only the answer of the create call carries it
  std::string id;
  std::optional<std::string> note;
  std::int64_t created_at = 0;
  std::int64_t expires_at = 0;
  std::optional<std::string> used_by_email;
  std::optional<std::int64_t> used_at;
};

struct AdminUser {
  std::string id;
  std::string email;
  std::string role;  // "admin" or "member"
  std::int64_t created_at = 0;
  bool disabled = false;
  std::int64_t device_count = 0;
  std::int64_t item_count = 0;
  std::int64_t used_bytes = 0;
  std::optional<std::int64_t> quota_bytes;
};

struct ServerStats {
  std::int64_t accounts = 0;
  std::int64_t items = 0;
  std::uint64_t disk_total_bytes = 0;
  std::uint64_t disk_free_bytes = 0;
  std::string version;
};

struct MissingBlobs {
  std::vector<std::string> missing;
};

// A member left unset is written as null, which tells the server to keep that setting.
struct UpdateUserRequest {
  std::optional<bool> disabled;
  std::optional<std::int64_t> quota_bytes;
};

struct CreateInviteRequest {
  std::optional<std::string> note;
};

struct BlobsMissingRequest {
  std::span<const std::string> ids;  // 1 to 1000 per request
};

struct BlobReserveRequest {
  std::int64_t bytes = 0;
};

void write_json(JsonWriter& w, const UpdateUserRequest& request);
void write_json(JsonWriter& w, const CreateInviteRequest& request);
void write_json(JsonWriter& w, const BlobsMissingRequest& request);
void write_json(JsonWriter& w, const BlobReserveRequest& request);

// Readers of whole answer bodies; list answers are bare arrays, and one bad element fails the
// whole list.
JsonReadResult<std::vector<Device>> read_device_list(std::string_view body);
JsonReadResult<Invite> read_invite(std::string_view body);
JsonReadResult<std::vector<Invite>> read_invite_list(std::string_view body);
JsonReadResult<std::vector<AdminUser>> read_admin_user_list(std::string_view body);
JsonReadResult<ServerStats> read_server_stats(std::string_view body);
JsonReadResult<MissingBlobs> read_missing_blobs(std::string_view body);

}  // namespace qm::core::sync
