/*
 * Wraps each server endpoint in one function that builds the request from a method and a path,
 * adds a JSON or raw body where needed, sends it and reads the answer. Calls with no answer to
 * read end in send_unit. An id that goes into a path passes through request_with_id first, and
 * bodies with auth keys go through secret_body_of. The functions keep no state of their own: the
 * connection comes from the SyncClient passed in.
 */
#include "qm/core/sync/api.h"

#include "qm/core/json/json_fields.h"
#include "qm/core/util/sha256.h"

namespace qm::core::sync {

namespace {

// Takes the form of a network error although nothing has been sent.
SyncError bad_identifier() {
  return SyncError::network("标识符格式不正确");
}

// Request bodies of the API cannot fail to be written: they hold no paths.
template <class T>
std::string body_of(const T& record) {
  return to_json_text(record).value();
}

// For bodies with an auth key: the text is held in a SecretString instead of an ordinary string.
template <class T>
SecretString secret_body_of(const T& record) {
  return to_json_secret_text(record).value();
}

SyncResult<ApiRequest> request_with_id(const SyncClient& client, HttpMethod method,
                                       std::string_view prefix, std::string_view id) {
  // The id is joined to the path as it is, without escaping, so a bad one has to stop here, before
  // a request exists.
  if (!is_path_identifier(id))
    return bad_identifier();
  return client.request(method, std::string(prefix) + std::string(id));
}

}  // namespace

SyncResult<PreloginResponse> api_prelogin(const SyncClient& client, std::string_view email) {
  return client.request(HttpMethod::kPost, "/v1/auth/prelogin")
      .json_body(body_of(PreloginRequest{std::string(email)}))
      .send_json(&read_prelogin_response);
}

SyncResult<PullResponse> api_pull(const SyncClient& client, std::int64_t since) {
  // One call asks for one page; going on from there with a later since value is up to the caller.
  // With since 120 the path begins "/v1/sync?since=120&limit=".
  const std::string path =
      "/v1/sync?since=" + std::to_string(since) + "&limit=" + std::to_string(kSyncPageSize);
  return client.request(HttpMethod::kGet, path).send_json(&read_pull_response);
}

// All items go out in a single request; any splitting is up to the caller.
SyncResult<PushResponse> api_push(const SyncClient& client, std::span<const SyncItem> items) {
  return client.request(HttpMethod::kPost, "/v1/sync")
      .json_body(body_of(PushRequest{items}))
      .send_json(&read_push_response);
}

SyncResult<AccountBundle> api_get_account(const SyncClient& client) {
  return client.request(HttpMethod::kGet, "/v1/account").send_json(&read_account_bundle);
}

SyncResult<AccountBundle> api_change_password(const SyncClient& client,
                                              const ChangePasswordRequest& request) {
  // The body holds the new auth key, and the old one if given, hence the secret form. The answer
  // is an account bundle, read as in api_get_account.
  return client.request(HttpMethod::kPut, "/v1/account/password")
      .json_body(secret_body_of(request))
      .send_json(&read_account_bundle);
}

SyncResult<void> api_delete_account(const SyncClient& client, const DeleteAccountRequest& request) {
  return client.request(HttpMethod::kPost, "/v1/account/delete")
      .json_body(secret_body_of(request))
      .send_unit();
}

SyncResult<std::vector<Device>> api_list_devices(const SyncClient& client) {
  return client.request(HttpMethod::kGet, "/v1/devices").send_json(&read_device_list);
}

// Also called by account_connection.cpp to undo a login, with a client that carries the new
// session's token.
SyncResult<void> api_revoke_device(const SyncClient& client, std::string_view device_id) {
  QM_TRY_ASSIGN(ApiRequest request,
                request_with_id(client, HttpMethod::kDelete, "/v1/devices/", device_id));
  return request.send_unit();
}

SyncResult<ServerStats> api_admin_stats(const SyncClient& client) {
  return client.request(HttpMethod::kGet, "/v1/admin/stats").send_json(&read_server_stats);
}

SyncResult<std::vector<AdminUser>> api_admin_list_users(const SyncClient& client) {
  return client.request(HttpMethod::kGet, "/v1/admin/users").send_json(&read_admin_user_list);
}

SyncResult<void> api_admin_update_user(const SyncClient& client, std::string_view account_id,
                                       const UpdateUserRequest& update) {
  QM_TRY_ASSIGN(ApiRequest request,
                request_with_id(client, HttpMethod::kPatch, "/v1/admin/users/", account_id));
  return request.json_body(body_of(update)).send_unit();
}

SyncResult<void> api_admin_delete_user(const SyncClient& client, std::string_view account_id) {
  QM_TRY_ASSIGN(ApiRequest request,
                request_with_id(client, HttpMethod::kDelete, "/v1/admin/users/", account_id));
  return request.send_unit();
}

SyncResult<std::vector<Invite>> api_admin_list_invites(const SyncClient& client) {
  return client.request(HttpMethod::kGet, "/v1/admin/invites").send_json(&read_invite_list);
}

SyncResult<Invite> api_admin_create_invite(const SyncClient& client,
                                           const std::optional<std::string>& note) {
  return client.request(HttpMethod::kPost, "/v1/admin/invites")
      .json_body(body_of(CreateInviteRequest{note}))
      .send_json(&read_invite);
}

SyncResult<void> api_admin_delete_invite(const SyncClient& client, std::string_view invite_id) {
  QM_TRY_ASSIGN(ApiRequest request,
                request_with_id(client, HttpMethod::kDelete, "/v1/admin/invites/", invite_id));
  return request.send_unit();
}

// Asks in batches and joins the answers in order. With a batch size of 100, 250 ids would make
// requests of 100, 100 and 50; no ids means no request and an empty result. If one batch fails,
// its error is returned and the earlier answers are dropped.
SyncResult<std::vector<std::string>> api_blobs_missing(const SyncClient& client,
                                                       std::span<const std::string> ids) {
  std::vector<std::string> missing;
  for (std::size_t start = 0; start < ids.size(); start += kBlobQueryBatch) {
    // The minimum keeps the last batch inside the span, since a subspan count past the end is
    // undefined behaviour.
    const auto batch = ids.subspan(start, std::min(kBlobQueryBatch, ids.size() - start));
    QM_TRY_ASSIGN(MissingBlobs answer, client.request(HttpMethod::kPost, "/v1/blobs/missing")
                                           .json_body(body_of(BlobsMissingRequest{batch}))
                                           .send_json(&read_missing_blobs));
    missing.insert(missing.end(), std::make_move_iterator(answer.missing.begin()),
                   std::make_move_iterator(answer.missing.end()));
  }
  return missing;
}

SyncResult<void> api_reserve_blobs(const SyncClient& client, std::int64_t bytes) {
  return client.request(HttpMethod::kPost, "/v1/blobs/reserve")
      .json_body(body_of(BlobReserveRequest{bytes}))
      .send_unit();
}

SyncResult<void> api_upload_blob(const SyncClient& client, std::string_view blob_id,
                                 std::string_view file_item_id,
                                 std::span<const std::uint8_t> bytes) {
  QM_TRY_ASSIGN(ApiRequest request,
                request_with_id(client, HttpMethod::kPut, "/v1/blobs/", blob_id));
  // The hash is taken over the same bytes that form the body. Blob transfers, here and in the
  // download, set their own timeout from the client's options.
  return request.header("x-qm-file-item", std::string(file_item_id))
      .header("x-qm-sha256", qm::sha256_hex(bytes))
      .raw_body(bytes, "application/octet-stream")
      .timeout(client.options().blob_timeout)
      .send_unit();
}

SyncResult<std::vector<std::uint8_t>> api_download_blob(const SyncClient& client,
                                                        std::string_view blob_id) {
  QM_TRY_ASSIGN(ApiRequest request,
                request_with_id(client, HttpMethod::kGet, "/v1/blobs/", blob_id));
  // The bytes are returned raw, without a JSON reader.
  return request.timeout(client.options().blob_timeout).send_raw();
}

}  // namespace qm::core::sync
