/*
 * Joins the two halves of a sync session, the server URL in the vault and the device token in the
 * keystore, and builds authenticated clients from them. Everything rests on loading the session:
 * the client openers and the connected check go through it, so they agree on what counts as
 * connected. A missing or unreadable half means there is no session.
 */
#include "qm/app/sync/sync_session.h"

#include "qm/core/util/unicode.h"
#include "qm/core/vault/vault_sync.h"

namespace qm::app {

std::optional<SecretString> stored_device_token(platform::Keystore& keystore,
                                                std::string_view account_id) {
  auto token = keystore.get(account_id, platform::keystore_entries::kDeviceToken);
  // A keystore error, a missing entry and bytes that are not valid UTF-8 all count as no token,
  // because the token is used as text from here on.
  if (!token.ok() || !token->has_value() || !is_valid_utf8((*token)->as_text()))
    return std::nullopt;
  return SecretString((*token)->as_text());
}

std::optional<SyncSession> load_sync_session(AppState& state, platform::Keystore& keystore) {
  // Holds copies of the two strings, since references into the vault must not leave the slot
  // callback.
  struct Connection {
    std::string account_id;
    std::string server_url;
  };
  auto connection = state.with_vault_slot([](std::optional<core::Vault>& slot) {
    std::optional<Connection> found;
    if (!slot)
      return found;
    auto sync = core::vault_sync_state(*slot);
    if (sync.ok() && sync->has_value())
      found = Connection{slot->account().id, (*sync)->server_url};
    return found;
  });
  if (!connection)
    return std::nullopt;
  // The keystore is read after the slot callback has returned, so a slow keystore does not hold up
  // vault access.
  auto token = stored_device_token(keystore, connection->account_id);
  if (!token)
    return std::nullopt;
  return SyncSession{std::move(connection->server_url), std::move(*token)};
}

// An unusable server URL gives the same empty result as no session; callers cannot tell the two
// apart.
std::optional<core::sync::SyncClient> open_sync_client(
    AppState& state, platform::Keystore& keystore, const core::sync::SyncClientOptions& options) {
  std::optional<SyncSession> session = load_sync_session(state, keystore);
  if (!session)
    return std::nullopt;
  auto client = core::sync::SyncClient::make(session->server_url, options);
  if (!client.ok())
    return std::nullopt;
  return client->with_token(session->token.view());
}

// The variant for commands: it turns the empty result into a kNotConnected error that can be shown
// to the user.
Result<core::sync::SyncClient, CmdError> connected_client(
    AppState& state, platform::Keystore& keystore, const core::sync::SyncClientOptions& options) {
  std::optional<core::sync::SyncClient> client = open_sync_client(state, keystore, options);
  if (!client)
    return CmdError{ErrorCode::kNotConnected, std::string(kNotConnectedText)};
  return std::move(*client);
}

// Checks local data only and does not contact the server, so a revoked token still counts as
// connected.
bool sync_connected(AppState& state, platform::Keystore& keystore) {
  return load_sync_session(state, keystore).has_value();
}

}  // namespace qm::app
