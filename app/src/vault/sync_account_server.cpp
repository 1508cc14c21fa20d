/*
 * Carries a password change to the sync server on behalf of the vault commands. A session is put
 * together anew for each call from the vault's sync state and the device token in the keystore,
 * and nothing of it is kept between calls. Failures of the sync client are mapped to command
 * errors that keep the client's message.
 */
#include "qm/app/vault/sync_account_server.h"

#include <array>

#include "qm/app/state/app_state.h"
#include "qm/core/sync/api.h"
#include "qm/core/vault/vault_sync.h"

namespace qm::app {
namespace {

// The array length is part of the type: a new pair needs a larger number, and a number that is too
// large would leave empty entries behind.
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

CmdError sync_command_error(const core::sync::SyncError& error) {
  using Kind = core::sync::SyncError::Kind;
  // kSync is the fallback. A server error with the code "conflict" becomes kConflict, while a
  // server code missing from the table, or an error of another kind than network or server, stays
  // kSync.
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

struct SyncAccountServer::Session {
  std::string server_url;
  SecretBytes token;
};

// Gives nullopt both when something is absent and when the vault or the keystore cannot be read,
// so callers cannot tell these cases apart.
std::optional<SyncAccountServer::Session> SyncAccountServer::load_session(AppState& state) {
  struct Connection {
    std::string account_id;
    std::string server_url;
  };
  // Account id and server url are copied out under one vault access, and the keystore is asked
  // only after that access has ended.
  auto connection =
      state.with_vault([](core::Vault& vault) -> core::DbResult<std::optional<Connection>> {
        QM_TRY_ASSIGN(std::optional<core::SyncState> sync, core::vault_sync_state(vault));
        if (!sync)
          return std::optional<Connection>();
        return std::optional<Connection>(Connection{vault.account().id, sync->server_url});
      });
  if (!connection.ok() || !connection->has_value())
    return std::nullopt;
  auto token = keystore_.get((*connection)->account_id, platform::keystore_entries::kDeviceToken);
  if (!token.ok() || !token->has_value())
    return std::nullopt;
  return Session{std::move((*connection)->server_url), std::move(**token)};
}

bool SyncAccountServer::connected(AppState& state) {
  return load_session(state).has_value();
}

Result<void, CmdError> SyncAccountServer::change_password(
    AppState& state, const std::optional<core::Key32>& old_auth_key,
    const core::Key32& new_auth_key, const core::Bytes& wrapped_vault_key) {
  std::optional<Session> session = load_session(state);
  // Checked here even if the caller has just asked connected(), because the session is loaded
  // again and may have gone in between.
  if (!session)
    return CmdError{ErrorCode::kNotConnected, "本机尚未连接同步服务"};
  auto client = core::sync::SyncClient::make(session->server_url, options_);
  if (!client.ok())
    return sync_command_error(client.error());
  core::sync::ChangePasswordRequest request;
  // Left unset when there is no old key, as after a recovery. The keys are cloned because the
  // request owns its own copies and the caller keeps the originals.
  if (old_auth_key)
    request.old_auth_key = old_auth_key->clone();
  request.new_auth_key = new_auth_key.clone();
  request.wrapped_vault_key = wrapped_vault_key;
  auto changed =
      core::sync::api_change_password(client->with_token(session->token.as_text()), request);
  if (!changed.ok())
    return sync_command_error(changed.error());
  return {};
}

}  // namespace qm::app
