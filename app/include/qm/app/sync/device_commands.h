// app/sync/device_commands.h — the devices of the account and the server's administration, each
// one request of this device's client: not_connected "本机尚未连接同步服务" without a session
// (nothing sent), server and transport failures as sync_command_error maps them. The server
// alone decides who may do what; nothing local changes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qm/app/command/cmd_error.h"
#include "qm/app/command/result_writer.h"
#include "qm/app/state/app_state.h"
#include "qm/app/sync/sync_endpoint.h"
#include "qm/app/sync/sync_records.h"
#include "qm/app/vault/vault_services.h"
#include "qm/core/sync/admin_records.h"

namespace qm::app {

// The ids placed into request paths must be 1 to 128 characters of [A-Za-z0-9_-]; anything else
// is bad_request naming the argument, before any request.
Result<std::vector<core::sync::Device>, CmdError> list_devices(AppState& state,
                                                               VaultServices& services,
                                                               const SyncEndpoint& endpoint);
Result<Nothing, CmdError> revoke_device(AppState& state, VaultServices& services,
                                        const SyncEndpoint& endpoint, std::string id);
Result<core::sync::ServerStats, CmdError> admin_stats(AppState& state, VaultServices& services,
                                                      const SyncEndpoint& endpoint);
Result<std::vector<core::sync::AdminUser>, CmdError> admin_list_users(AppState& state,
                                                                      VaultServices& services,
                                                                      const SyncEndpoint& endpoint);
// A negative quota is bad_request; a member left null keeps the server's setting.
Result<Nothing, CmdError> admin_update_user(AppState& state, VaultServices& services,
                                            const SyncEndpoint& endpoint, std::string id,
                                            std::optional<bool> disabled,
                                            std::optional<std::int64_t> quota_bytes);
Result<Nothing, CmdError> admin_delete_user(AppState& state, VaultServices& services,
                                            const SyncEndpoint& endpoint, std::string id);
Result<std::vector<core::sync::Invite>, CmdError> admin_list_invites(AppState& state,
                                                                     VaultServices& services,
                                                                     const SyncEndpoint& endpoint);
Result<core::sync::Invite, CmdError> admin_create_invite(AppState& state, VaultServices& services,
                                                         const SyncEndpoint& endpoint,
                                                         std::optional<std::string> note);
Result<Nothing, CmdError> admin_delete_invite(AppState& state, VaultServices& services,
                                              const SyncEndpoint& endpoint, std::string id);

}  // namespace qm::app
