// core/sync/api.h — every operation of the account server's HTTP API, one blocking call each.
// All fail with SyncError as the client classifies the answer; none retries or changes anything
// locally. Identifiers placed into paths must be 1 to 128 of [A-Za-z0-9_-], else the call fails
// with Network "标识符格式不正确" before anything is sent.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/sync/admin_records.h"
#include "qm/core/sync/auth_records.h"
#include "qm/core/sync/item_records.h"
#include "qm/core/sync/sync_client.h"

namespace qm::core::sync {

// The pull page size, also the largest push batch.
inline constexpr std::int64_t kSyncPageSize = 500;
// The most blob ids asked about in one request.
inline constexpr std::size_t kBlobQueryBatch = 1000;

// POST /v1/auth/prelogin with the e-mail as given.
SyncResult<PreloginResponse> api_prelogin(const SyncClient& client, std::string_view email);
// GET /v1/sync?since=<since>&limit=500.
SyncResult<PullResponse> api_pull(const SyncClient& client, std::int64_t since);
// POST /v1/sync with the items in the given order (each item's revision goes out as its base).
SyncResult<PushResponse> api_push(const SyncClient& client, std::span<const SyncItem> items);
// GET /v1/account.
SyncResult<AccountBundle> api_get_account(const SyncClient& client);
// PUT /v1/account/password; answers the account after the change.
SyncResult<AccountBundle> api_change_password(const SyncClient& client,
                                              const ChangePasswordRequest& request);
// POST /v1/account/delete.
SyncResult<void> api_delete_account(const SyncClient& client, const DeleteAccountRequest& request);
// GET /v1/devices, in the server's order.
SyncResult<std::vector<Device>> api_list_devices(const SyncClient& client);
// DELETE /v1/devices/<id>.
SyncResult<void> api_revoke_device(const SyncClient& client, std::string_view device_id);
// GET /v1/admin/stats.
SyncResult<ServerStats> api_admin_stats(const SyncClient& client);
// GET /v1/admin/users, in the server's order.
SyncResult<std::vector<AdminUser>> api_admin_list_users(const SyncClient& client);
// PATCH /v1/admin/users/<id>.
SyncResult<void> api_admin_update_user(const SyncClient& client, std::string_view account_id,
                                       const UpdateUserRequest& request);
// DELETE /v1/admin/users/<id>.
SyncResult<void> api_admin_delete_user(const SyncClient& client, std::string_view account_id);
// GET /v1/admin/invites, in the server's order.
SyncResult<std::vector<Invite>> api_admin_list_invites(const SyncClient& client);
// POST /v1/admin/invites with the note unchanged, or null.
SyncResult<Invite> api_admin_create_invite(const SyncClient& client,
                                           const std::optional<std::string>& note);
// DELETE /v1/admin/invites/<id>.
SyncResult<void> api_admin_delete_invite(const SyncClient& client, std::string_view invite_id);
// POST /v1/blobs/missing in consecutive batches of at most 1000 ids; the missing ids of all
// batches joined in order. No request for an empty list; no partial result after a failure.
SyncResult<std::vector<std::string>> api_blobs_missing(const SyncClient& client,
                                                       std::span<const std::string> ids);
// POST /v1/blobs/reserve announcing the bytes about to be uploaded.
SyncResult<void> api_reserve_blobs(const SyncClient& client, std::int64_t bytes);
// PUT /v1/blobs/<id> with the raw bytes, the owning file item and their SHA-256; 300 s.
SyncResult<void> api_upload_blob(const SyncClient& client, std::string_view blob_id,
                                 std::string_view file_item_id,
                                 std::span<const std::uint8_t> bytes);
// GET /v1/blobs/<id>: the whole body (empty for 204 or an empty body); 300 s.
SyncResult<std::vector<std::uint8_t>> api_download_blob(const SyncClient& client,
                                                        std::string_view blob_id);

}  // namespace qm::core::sync
