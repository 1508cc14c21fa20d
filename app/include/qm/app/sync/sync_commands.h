// app/sync/sync_commands.h — the commands of the sync page that concern this device's connection:
// sync now, what the page shows of the connection and the worker, connecting an existing vault to
// an account, and disconnecting it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "qm/app/command/cmd_error.h"
#include "qm/app/command/result_writer.h"
#include "qm/app/hubs/sync_signals.h"
#include "qm/app/state/app_state.h"
#include "qm/app/sync/sync_endpoint.h"
#include "qm/app/sync/sync_hub.h"
#include "qm/app/sync/sync_records.h"
#include "qm/app/vault/vault_services.h"
#include "qm/core/util/secret.h"

namespace qm::app {

inline constexpr std::string_view kSyncCommandsLogTarget = "quivermarsh_lib::sync_commands";

// Asks the sync thread for a round and returns at once; never fails.
Nothing sync_now(SyncSignals& sync);

// The endpoint's server, the connection recorded in the account row (none without a vault, when
// not connected or when the row cannot be read; a locked vault still shows it) and a copy of the
// worker's status. Never fails.
SyncInfo sync_info(AppState& state, SyncHub& sync, const SyncEndpoint& endpoint);

// "还有 {n} 个文件只在服务器上。…" for n file items whose content is only on the server.
std::string remote_only_files_text(std::size_t count);

// Disconnects this vault, in this order: the account id (not_initialized without a vault); the
// files only on the server counted (locked while locked) and, when there are any, the refusal
// remote_only_files with their number, nothing changed; this device revoked on the server when
// the row names a device (any failure logged as a warning and passed over); the connection
// forgotten (every item dirty again); the "device-token" entry deleted (keystore on a refusal);
// the realtime channel restarted and a round asked for; "vault-changed" announced.
Result<Nothing, CmdError> sync_disconnect(AppState& state, VaultServices& services,
                                          const SyncEndpoint& endpoint);

// Binds the open vault (locked or not) to an account on the endpoint's server: mode "register"
// (exactly) creates the account with the invitation, any other mode logs in to the existing
// account. The stored Secret Key is used (secret_key_missing, secret_key_format or keystore when
// it cannot be read, before any request); server and vault refusals answer as
// sync_command_error maps them. The token is kept as "device-token"; when the store refuses, the
// account row's connection is put back as it was, the new device revoked (best effort) and
// keystore answered. Then the realtime channel restarts, a round is asked for and
// "vault-changed" announced.
Result<Nothing, CmdError> sync_connect(AppState& state, VaultServices& services,
                                       const SyncEndpoint& endpoint, std::string email,
                                       SecretString password,
                                       std::optional<std::string> invite_code, std::string mode);

}  // namespace qm::app
