// app/table/sync_rows.h — the commands that bind this device to an account on the
// account server.
#pragma once

#include <array>

#include "qm/app/command/arg_readers.h"
#include "qm/app/command/command.h"
#include "qm/app/state/app_state.h"
#include "qm/app/sync/login_new_device.h"
#include "qm/app/sync/sync_endpoint.h"
#include "qm/app/vault/secret_args.h"
#include "qm/app/vault/vault_services.h"

namespace qm::app {

inline constexpr std::array kSyncRows = {
    command<"sync_login_new_device", Mode::kPool, &sync_login_new_device_cmd,
            StateParam<AppState, "state">, StateParam<VaultServices, "services">,
            StateParam<SyncEndpoint, "endpoint">, ArgParam<"email", arg_string>,
            ArgParam<"password", arg_secret>, ArgParam<"secretKey", arg_secret>>(),
};

}  // namespace qm::app
