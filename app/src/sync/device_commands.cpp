/*
 * Commands for the account's devices and for server administration, each a single request to the
 * sync server. Arguments are checked first, then one_request builds a client from the stored
 * connection, calls the given lambda with it and turns a sync error into a command error. No state
 * is kept between calls, so each command opens its own client. Requests that return nothing on
 * success answer with Nothing, which gives callers a value type in both cases.
 */
#include "qm/app/sync/device_commands.h"

#include "qm/app/sync/sync_account_server.h"
#include "qm/app/sync/sync_session.h"
#include "qm/core/sync/api.h"

namespace qm::app {
namespace {

namespace sync = core::sync;

// An id that could change which resource a request addresses never reaches the server.
Result<void, CmdError> check_path_id(std::string_view argument, std::string_view id) {
  // By the rule in the message, "dev_1" passes while "a/b" is refused, as the slash would add a
  // path segment. Callers test this before one_request, so a bad id does not even open a client.
  if (sync::is_path_identifier(id))
    return {};
  return CmdError{ErrorCode::kBadRequest, "参数 " + std::string(argument) +
                                              " 格式不正确：应为 1 到 128 个字母、数字、_ 或 -"};
}

// Opens this device's client and makes the one request; failures as sync_command_error maps them.
template <class Request>
auto one_request(AppState& state, VaultServices& services, const SyncEndpoint& endpoint,
                 Request&& request) {
  using Value = typename std::invoke_result_t<Request, const sync::SyncClient&>::value_type;
  using Answer = std::conditional_t<std::is_void_v<Value>, Nothing, Value>;
  // This error is already a CmdError and is passed on unchanged; the one from the request below is
  // a sync error and still needs mapping.
  auto client = connected_client(state, services.keystore, endpoint.options);
  if (!client.ok())
    return Result<Answer, CmdError>(fail(std::move(client).error()));
  // The request is called once, with no retry, and before this function returns. That is why the
  // commands below may capture their arguments by reference.
  auto answer = std::forward<Request>(request)(*client);
  if (!answer.ok())
    return Result<Answer, CmdError>(fail(sync_command_error(answer.error())));
  // A void result has no value to move out, so the branch is chosen at compile time. Both branches
  // name the same Result type, which the deduced return type requires.
  if constexpr (std::is_void_v<Value>)
    return Result<Answer, CmdError>(Nothing{});
  else
    return Result<Answer, CmdError>(std::move(answer).value());
}

}  // namespace

Result<std::vector<sync::Device>, CmdError> list_devices(AppState& state, VaultServices& services,
                                                         const SyncEndpoint& endpoint) {
  // The element type of the answer is deduced from what the lambda returns, so it is not spelled
  // out here.
  return one_request(state, services, endpoint,
                     [](const sync::SyncClient& c) { return sync::api_list_devices(c); });
}

Result<Nothing, CmdError> revoke_device(AppState& state, VaultServices& services,
                                        const SyncEndpoint& endpoint, std::string id) {
  // Returns early with kBadRequest for a malformed id; nothing has been sent by then.
  QM_TRY(check_path_id("id", id));
  return one_request(state, services, endpoint,
                     [&](const sync::SyncClient& c) { return sync::api_revoke_device(c, id); });
}

Result<sync::ServerStats, CmdError> admin_stats(AppState& state, VaultServices& services,
                                                const SyncEndpoint& endpoint) {
  // The user's role is not tested on this side. If the server refuses, its error comes back
  // through the same mapping as other failures.
  return one_request(state, services, endpoint,
                     [](const sync::SyncClient& c) { return sync::api_admin_stats(c); });
}

Result<std::vector<sync::AdminUser>, CmdError> admin_list_users(AppState& state,
                                                                VaultServices& services,
                                                                const SyncEndpoint& endpoint) {
  return one_request(state, services, endpoint,
                     [](const sync::SyncClient& c) { return sync::api_admin_list_users(c); });
}

Result<Nothing, CmdError> admin_update_user(AppState& state, VaultServices& services,
                                            const SyncEndpoint& endpoint, std::string id,
                                            std::optional<bool> disabled,
                                            std::optional<std::int64_t> quota_bytes) {
  QM_TRY(check_path_id("id", id));
  // An absent quota passes and so does 0; -1 is refused here without asking the server.
  if (quota_bytes && *quota_bytes < 0)
    return CmdError{ErrorCode::kBadRequest, "参数 quotaBytes 不能为负数"};
  // Both fields stay optional in the request, so an unset one is handed on as unset and not as
  // false or 0.
  const sync::UpdateUserRequest request{disabled, quota_bytes};
  return one_request(state, services, endpoint, [&](const sync::SyncClient& c) {
    return sync::api_admin_update_user(c, id, request);
  });
}

Result<Nothing, CmdError> admin_delete_user(AppState& state, VaultServices& services,
                                            const SyncEndpoint& endpoint, std::string id) {
  // The id is checked before the deletion is requested, by the same rule as for an update.
  QM_TRY(check_path_id("id", id));
  return one_request(state, services, endpoint,
                     [&](const sync::SyncClient& c) { return sync::api_admin_delete_user(c, id); });
}

Result<std::vector<sync::Invite>, CmdError> admin_list_invites(AppState& state,
                                                               VaultServices& services,
                                                               const SyncEndpoint& endpoint) {
  return one_request(state, services, endpoint,
                     [](const sync::SyncClient& c) { return sync::api_admin_list_invites(c); });
}

Result<sync::Invite, CmdError> admin_create_invite(AppState& state, VaultServices& services,
                                                   const SyncEndpoint& endpoint,
                                                   std::optional<std::string> note) {
  // The note goes on as given, also when there is none; the created invite is the answer.
  return one_request(state, services, endpoint, [&](const sync::SyncClient& c) {
    return sync::api_admin_create_invite(c, note);
  });
}

Result<Nothing, CmdError> admin_delete_invite(AppState& state, VaultServices& services,
                                              const SyncEndpoint& endpoint, std::string id) {
  // An invite's id obeys the same format as user and device ids.
  QM_TRY(check_path_id("id", id));
  return one_request(state, services, endpoint, [&](const sync::SyncClient& c) {
    return sync::api_admin_delete_invite(c, id);
  });
}

}  // namespace qm::app
