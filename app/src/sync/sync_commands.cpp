/*
 * Carries out the sync commands: reading the sync state, asking for a round, connecting the vault
 * to an account and disconnecting it. A connection lives in two places, the sync row in the vault
 * and the device token in the keystore, and both commands keep the two in step. Connecting writes
 * the row first and takes it back if the token cannot be stored; disconnecting tells the server
 * first, while row and token can still authenticate, then clears both. Each successful change ends
 * by announcing the new connection.
 */
#include "qm/app/sync/sync_commands.h"

#include "qm/app/state/secret_key_source.h"
#include "qm/app/state/vault_errors.h"
#include "qm/app/state/vault_reads.h"
#include "qm/app/sync/device_info.h"
#include "qm/app/sync/sync_account_server.h"
#include "qm/app/sync/sync_session.h"
#include "qm/core/sync/account_connection.h"
#include "qm/core/sync/api.h"
#include "qm/core/vault/file_rows.h"

namespace qm::app {
namespace {

namespace sync = core::sync;

// The account or its token changed: the realtime channel starts over with the new session and a
// round follows, then every view and subsystem hears of the change.
void announce_new_connection(VaultServices& services) {
  // With no worker registered there is nothing to restart, and only the change notice goes out.
  if (auto* worker = services.states.find<SyncSignals>()) {
    worker->restart_realtime();
    worker->sync_now();
  }
  services.notifier.notify_changed(VaultChange::kVault);
}

// The token is stored under the vault's account id, the same key that load_sync_session later
// reads it back with.
Result<void, CmdError> keep_device_token(platform::Keystore& keystore,
                                         const std::string& account_id, std::string_view token) {
  QM_TRY_AS(keystore.set(account_id, platform::keystore_entries::kDeviceToken,
                         {reinterpret_cast<const std::uint8_t*>(token.data()), token.size()}),
            cmd_error_from_keystore);
  return {};
}

}  // namespace

Nothing sync_now(SyncSignals& sync) {
  sync.sync_now();
  return {};
}

// The connection comes from the vault and the status from the hub, in two separate reads, so the
// pair may straddle a change.
SyncInfo sync_info(AppState& state, SyncHub& sync, const SyncEndpoint& endpoint) {
  SyncInfo info;
  info.remote = state.with_vault_slot([](std::optional<core::Vault>& slot) {
    std::optional<core::SyncState> remote;
    if (!slot)
      return remote;
    // A failed read looks the same as no connection: remote stays empty and the command still
    // answers.
    if (auto read = core::vault_sync_state(*slot); read.ok())
      remote = std::move(read).value();
    return remote;
  });
  info.status = sync.sync_status_snapshot();
  info.default_server = endpoint.server_url;
  return info;
}

std::string remote_only_files_text(std::size_t count) {
  return "还有 " + std::to_string(count) +
         " 个文件只在服务器上。断开前请在文件保险箱里把它们标记为“离线可用”并等下载完成，否则断开后"
         "将无法打开";
}

// The order matters: files that exist only on the server block everything, the server is told
// next, and only then are the vault row and the token removed.
Result<Nothing, CmdError> sync_disconnect(AppState& state, VaultServices& services,
                                          const SyncEndpoint& endpoint) {
  QM_TRY_ASSIGN(const std::string account_id, with_vault_account_id(state));
  QM_TRY_ASSIGN(const std::size_t remote_only,
                state.with_vault([](core::Vault& v) { return core::files_remote_only(v); }));
  // Nothing has been changed yet at this point, so a refusal leaves the connection fully working.
  if (remote_only > 0)
    return CmdError{ErrorCode::kRemoteOnlyFiles, remote_only_files_text(remote_only)};
  QM_TRY_ASSIGN(const std::optional<core::SyncState> connection,
                state.with_vault([](core::Vault& v) { return core::vault_sync_state(v); }));

  if (connection) {
    // Building the client needs both the row and the token, so it has to happen before either is
    // removed.
    auto client = connected_client(state, services.keystore, endpoint.options);
    std::optional<std::string> failure;
    if (!client.ok())
      failure = client.error().message;
    else if (auto revoked = sync::api_revoke_device(*client, connection->device_id); !revoked.ok())
      failure = sync_command_error(revoked.error()).message;
    // Revoking is best effort: an unreachable server must not keep the user from disconnecting
    // locally, so the failure is only logged.
    if (failure)
      services.log.warn(kSyncCommandsLogTarget, "断开同步：注销本设备失败，继续断开：" + *failure);
  }

  QM_TRY(state.with_vault([](core::Vault& v) { return core::vault_disconnect(v); }));
  if (auto removed = services.keystore.remove(account_id, platform::keystore_entries::kDeviceToken);
      !removed.ok())
    return cmd_error_from_keystore(removed.error());
  announce_new_connection(services);
  return Nothing{};
}

Result<Nothing, CmdError> sync_connect(AppState& state, VaultServices& services,
                                       const SyncEndpoint& endpoint, std::string email,
                                       SecretString password,
                                       std::optional<std::string> invite_code, std::string mode) {
  QM_TRY_ASSIGN(const VaultSecretKey vault_key,
                vault_secret_key(state, services.keystore, std::nullopt));
  // Both references point into vault_key, which therefore has to live until the end of the
  // function.
  const std::string& account_id = vault_key.account_id;
  const core::SecretKey& secret_key = vault_key.key;
  // Taken before the account call, so that a failed token write can put this login back.
  QM_TRY_ASSIGN(const core::AccountLogin before,
                state.with_vault([](core::Vault& v) { return core::vault_account_login(v); }));

  // The program's configured server is used here; later calls go to the URL stored in the vault.
  auto client = sync::SyncClient::make(endpoint.server_url, endpoint.options);
  if (!client.ok())
    return sync_command_error(client.error());
  const sync::DeviceInfo device = this_device_info();
  // Any mode other than "register" signs in to an existing account, and the invite code is then
  // ignored. The optional view borrows from invite_code, which outlives the call.
  auto session =
      mode == "register"
          ? sync::register_account(
                *client, state.sync_vault_ref(), email, password.view(), secret_key,
                invite_code ? std::optional<std::string_view>(*invite_code) : std::nullopt, device)
          : sync::connect_account(*client, state.sync_vault_ref(), email, password.view(),
                                  secret_key, device);
  if (!session.ok())
    return sync_command_error(session.error());

  if (auto kept = keep_device_token(services.keystore, account_id, session->token.view());
      !kept.ok()) {
    // Without its token the connection would show as made while no round can run: the row goes
    // back to what it held, and the server forgets the device whose token is lost.
    (void)state.with_vault(
        [&](core::Vault& v) { return core::vault_restore_account_login(v, before); });
    (void)sync::api_revoke_device(client->with_token(session->token.view()), session->device_id);
    return std::move(kept).error();
  }
  announce_new_connection(services);
  return Nothing{};
}

}  // namespace qm::app
