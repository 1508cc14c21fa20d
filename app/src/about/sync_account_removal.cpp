/*
 * Carries out the server side of device revocation and account deletion for a synced account. Both
 * calls get a client from client_for, which joins the stored device token to the connection's
 * server address. Having no token is kept apart from a failed request, so callers can tell "not
 * signed in" from "the server refused".
 */
#include "qm/app/about/sync_account_removal.h"

#include "qm/app/sync/sync_session.h"
#include "qm/core/sync/api.h"

namespace qm::app {
namespace {

namespace sync = core::sync;

// Appended to the server's own wording; it holds because delete_account asks the server before it
// wipes anything locally.
constexpr std::string_view kUntouched = "。本机数据没有动";

}  // namespace

// Turns a sync failure into an error code and a text for the user.
CmdError delete_account_error(const sync::SyncError& error) {
  using Kind = sync::SyncError::Kind;
  if (error.kind() == Kind::kNetwork)
    return {ErrorCode::kNetwork, "连不上同步服务器，本机数据没有动。请检查网络后稍后重试"};
  if (error.kind() == Kind::kServer) {
    // The status is tested before the error code, so a 404 reads as an unsupported server whatever
    // code it carries.
    if (error.status() == 404)
      return {ErrorCode::kUnsupported,
              "同步服务器的版本还不支持注销账号，本机数据没有动。请等服务器更新后再试"};
    const std::string& code = error.code();
    if (code == "locked")
      return {ErrorCode::kLocked, error.text() + std::string(kUntouched)};
    if (code == "last_admin")
      return {ErrorCode::kLastAdmin, error.text() + std::string(kUntouched)};
    if (code == "disabled")
      return {ErrorCode::kDisabled,
              "账号已被管理员停用，没法从这里注销，本机数据没有动。请联系管理员删除账号；"
              "只想清掉这台电脑上的数据，可以改用“清除本机数据”"};
    if (code == "unauthorized")
      return {ErrorCode::kUnauthorized,
              "服务器不认本设备的登录：本设备可能已被注销，或者账号已经不存在，"
              "没法从这里删除服务器上的数据。只想清掉这台电脑上的数据，可以改用“清除本机数据”"};
    if (code == "invalid_credentials")
      return {ErrorCode::kInvalidCredentials,
              "服务器上的主密码和本机的对不上，可能在其他设备上改过主密码，本机数据没有动。"
              "请先到“同步与设备”立即同步，再用最新的主密码重试"};
  }
  // Server codes not matched above and failures of other kinds end here as kSync with their own
  // message.
  return {ErrorCode::kSync, "注销失败：" + error.message() + std::string(kUntouched)};
}

// There are three outcomes: an error when the client cannot be made, an empty optional when no
// token is stored, and otherwise a client carrying the token. Callers must test both layers before
// using it.
Result<std::optional<sync::SyncClient>, sync::SyncError> SyncAccountRemoval::client_for(
    std::string_view account_id, const core::SyncState& connection) {
  std::optional<SecretString> token = stored_device_token(keystore_, account_id);
  if (!token)
    return std::optional<sync::SyncClient>();
  QM_TRY_ASSIGN(sync::SyncClient client, sync::SyncClient::make(connection.server_url, options_));
  return std::optional(client.with_token(token->view()));
}

Result<void, RevokeError> SyncAccountRemoval::revoke_device(std::string_view account_id,
                                                            const core::SyncState& connection) {
  auto client = client_for(account_id, connection);
  if (!client.ok())
    return fail(RevokeError::server(client.error()));
  // An empty optional is a successful answer from client_for, so it needs its own test before the
  // double dereference below.
  if (!client->has_value())
    return fail(RevokeError::no_login());
  auto revoked = sync::api_revoke_device(**client, connection.device_id);
  if (!revoked.ok())
    return fail(RevokeError::server(revoked.error()));
  return {};
}

Result<void, DeleteRefusal> SyncAccountRemoval::delete_account(std::string_view account_id,
                                                               const core::SyncState& connection,
                                                               const core::Key32& auth_key) {
  auto client = client_for(account_id, connection);
  if (!client.ok())
    return fail(DeleteRefusal{false, delete_account_error(client.error())});
  // The true flag is no_client; the error beside it stays blank because the command supplies its
  // own text for this case.
  if (!client->has_value())
    return fail(DeleteRefusal{true, {}});
  // The request owns its key, so it gets a clone and the caller's key stays intact.
  auto deleted = sync::api_delete_account(**client, sync::DeleteAccountRequest{auth_key.clone()});
  if (!deleted.ok())
    return fail(DeleteRefusal{false, delete_account_error(deleted.error())});
  return {};
}

}  // namespace qm::app
