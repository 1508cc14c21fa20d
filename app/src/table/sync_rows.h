// app/table/sync_rows.h — the commands that bind this device to an account on the account
// server, show and drive its sync, and manage the account's devices and the server.
#pragma once

#include <array>

#include "qm/app/command/arg_readers.h"
#include "qm/app/command/command.h"
#include "qm/app/hubs/sync_signals.h"
#include "qm/app/hubs/wipe_steps.h"
#include "qm/app/shell/log_sink.h"
#include "qm/app/state/app_state.h"
#include "qm/app/sync/account_switch.h"
#include "qm/app/sync/device_commands.h"
#include "qm/app/sync/login_new_device.h"
#include "qm/app/sync/sync_commands.h"
#include "qm/app/sync/sync_endpoint.h"
#include "qm/app/sync/sync_hub.h"
#include "qm/app/vault/secret_args.h"
#include "qm/app/vault/vault_services.h"

namespace qm::app {

using SyncStateParam = StateParam<AppState, "state">;
using SyncServicesParam = StateParam<VaultServices, "services">;
using SyncEndpointParam = StateParam<SyncEndpoint, "endpoint">;

// Ties the sync, device and server administration commands to their bodies. `sync_info` and
// `sync_now` are the `kDirect` rows; `sync_now` receives only `SyncSignals`, so it has neither the
// vault state nor the endpoint to work with. Each of the other rows is `kPool` and starts with the
// state, the services and the endpoint in that order, followed by its own extras. The label "sync"
// stands for `SyncHub` in one row and `SyncSignals` in the next, so the type must be read along
// with it.
inline constexpr std::array kSyncRows = {
    command<"sync_info", Mode::kDirect, &sync_info, SyncStateParam, StateParam<SyncHub, "sync">,
            SyncEndpointParam>(),
    command<"sync_now", Mode::kDirect, &sync_now, StateParam<SyncSignals, "sync">>(),
    command<"sync_connect", Mode::kPool, &sync_connect, SyncStateParam, SyncServicesParam,
            SyncEndpointParam, ArgParam<"email", arg_string>, ArgParam<"password", arg_secret>,
            ArgParam<"inviteCode", arg_opt_string>, ArgParam<"mode", arg_string>>(),
    command<"sync_login_new_device", Mode::kPool, &sync_login_new_device, SyncStateParam,
            SyncServicesParam, SyncEndpointParam, ArgParam<"email", arg_string>,
            ArgParam<"password", arg_secret>, ArgParam<"secretKey", arg_secret>>(),
    command<"sync_switch_account", Mode::kPool, &sync_switch_account, SyncStateParam,
            SyncServicesParam, SyncEndpointParam, StateParam<WipeSteps, "wipe">,
            StateParam<shell::LogSink, "log">, ArgParam<"email", arg_string>,
            ArgParam<"password", arg_secret>, ArgParam<"secretKey", arg_secret>,
            ArgParam<"merge", arg_bool>>(),
    command<"sync_disconnect", Mode::kPool, &sync_disconnect, SyncStateParam, SyncServicesParam,
            SyncEndpointParam>(),
    command<"list_devices", Mode::kPool, &list_devices, SyncStateParam, SyncServicesParam,
            SyncEndpointParam>(),
    command<"revoke_device", Mode::kPool, &revoke_device, SyncStateParam, SyncServicesParam,
            SyncEndpointParam, ArgParam<"id", arg_string>>(),
    command<"admin_stats", Mode::kPool, &admin_stats, SyncStateParam, SyncServicesParam,
            SyncEndpointParam>(),
    command<"admin_list_users", Mode::kPool, &admin_list_users, SyncStateParam, SyncServicesParam,
            SyncEndpointParam>(),
    command<"admin_update_user", Mode::kPool, &admin_update_user, SyncStateParam, SyncServicesParam,
            SyncEndpointParam, ArgParam<"id", arg_string>, ArgParam<"disabled", arg_opt_bool>,
            ArgParam<"quotaBytes", arg_opt_i64>>(),
    command<"admin_delete_user", Mode::kPool, &admin_delete_user, SyncStateParam, SyncServicesParam,
            SyncEndpointParam, ArgParam<"id", arg_string>>(),
    command<"admin_list_invites", Mode::kPool, &admin_list_invites, SyncStateParam,
            SyncServicesParam, SyncEndpointParam>(),
    command<"admin_create_invite", Mode::kPool, &admin_create_invite, SyncStateParam,
            SyncServicesParam, SyncEndpointParam, ArgParam<"note", arg_opt_string>>(),
    command<"admin_delete_invite", Mode::kPool, &admin_delete_invite, SyncStateParam,
            SyncServicesParam, SyncEndpointParam, ArgParam<"id", arg_string>>(),
};

}  // namespace qm::app
