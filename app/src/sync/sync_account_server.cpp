/*
 * Maps sync-layer failures to command errors and changes the password of the account this vault is
 * connected to. The change reads the stored session, builds a client for that session's server and
 * sends one request under the device token. The first step that fails ends the call with a command
 * error.
 */
#include "qm/app/sync/sync_account_server.h"

#include <array>

#include "qm/app/state/app_state.h"
#include "qm/app/sync/sync_session.h"
#include "qm/core/sync/api.h"

namespace qm::app {
namespace {

// The declared size has to follow the rows: extra rows would not compile, while missing ones would
// leave an empty text mapped to the enum's zero value.
constexpr std::array<std::pair<std::string_view, ErrorCode>, 9> kServerCodes = {{
    {"locked", ErrorCode::kLocked},
    {"network", ErrorCode::kNetwork},
    {"conflict", ErrorCode::kConflict},
    {"disabled", ErrorCode::kDisabled},
    {"forbidden", ErrorCode::kForbidden},
    {"unauthorized", ErrorCode::kUnauthorized},
    {"invite_invalid", ErrorCode::kInviteInvalid},
    {"account_mismatch", ErrorCode::kAccountMismatch},
    {"invalid_credentials", ErrorCode::kInvalidCredentials},
}};

}  // namespace

// Network failures and listed server codes get their own ErrorCode; everything else becomes kSync.
// A server error "locked" gives kLocked, an unlisted one gives kSync, and the message is passed on
// unchanged in both cases.
CmdError sync_command_error(const core::sync::SyncError& error) {
  using Kind = core::sync::SyncError::Kind;
  ErrorCode code = ErrorCode::kSync;
  if (error.kind() == Kind::kNetwork) {
    code = ErrorCode::kNetwork;
  } else if (error.kind() == Kind::kServer) {
    for (const auto& [text, known] : kServerCodes)
      if (error.code() == text)
        code = known;
  }
  return {code, error.message()};
}

bool SyncAccountServer::connected(AppState& state) {
  return sync_connected(state, keystore_);
}

Result<void, CmdError> SyncAccountServer::change_password(
    AppState& state, const std::optional<core::Key32>& old_auth_key,
    const core::Key32& new_auth_key, const core::Bytes& wrapped_vault_key) {
  std::optional<SyncSession> session = load_sync_session(state, keystore_);
  if (!session)
    return CmdError{ErrorCode::kNotConnected, "本机尚未连接同步服务"};
  auto client = core::sync::SyncClient::make(session->server_url, options_);
  if (!client.ok())
    return sync_command_error(client.error());
  core::sync::ChangePasswordRequest request;
  // The field stays unset when the caller has no old key, so the request itself tells the two
  // cases apart.
  if (old_auth_key)
    request.old_auth_key = old_auth_key->clone();
  request.new_auth_key = new_auth_key.clone();
  request.wrapped_vault_key = wrapped_vault_key;
  auto changed =
      core::sync::api_change_password(client->with_token(session->token.view()), request);
  if (!changed.ok())
    return sync_command_error(changed.error());
  return {};
}

}  // namespace qm::app
