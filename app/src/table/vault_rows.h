// app/table/vault_rows.h — the commands of the vault's lifecycle, the Secret Key, the
// reset reads and the settings.
#pragma once

#include <array>

#include "qm/app/command/arg_readers.h"
#include "qm/app/command/command.h"
#include "qm/app/records/record_arg_readers.h"
#include "qm/app/settings/settings_commands.h"
#include "qm/app/state/app_state.h"
#include "qm/app/vault/account_reads.h"
#include "qm/app/vault/password_commands.h"
#include "qm/app/vault/secret_args.h"
#include "qm/app/vault/secret_key_commands.h"
#include "qm/app/vault/vault_lifecycle_commands.h"
#include "qm/app/vault/vault_services.h"

namespace qm::app {

using VaultStateParam = StateParam<AppState, "state">;
using VaultServicesParam = StateParam<VaultServices, "services">;

// Ties the commands for creating, unlocking, locking and recovering the vault to their bodies,
// together with the Secret Key and settings commands. The command name is a string independent of
// the C++ function: "status" runs `vault_status`, "lock" runs `vault_lock`, "recover" runs
// `recover_with_code` and "update_settings_cmd" runs `update_settings`. Renaming a function
// therefore leaves the name that callers send unchanged, while editing the string breaks them.
inline constexpr std::array kVaultRows = {
    command<"status", Mode::kPool, &vault_status, VaultStateParam, VaultServicesParam>(),
    command<"create_vault", Mode::kPool, &create_vault, VaultStateParam, VaultServicesParam,
            ArgParam<"password", arg_secret>, ArgParam<"email", arg_opt_string>,
            ArgParam<"withRecoveryCode", arg_bool>>(),
    command<"unlock_with_password", Mode::kPool, &unlock_with_password, VaultStateParam,
            VaultServicesParam, ArgParam<"password", arg_secret>,
            ArgParam<"secretKey", arg_opt_secret>>(),
    command<"unlock_with_biometric", Mode::kPool, &unlock_with_biometric, VaultStateParam,
            VaultServicesParam>(),
    command<"lock", Mode::kTask, &vault_lock, VaultServicesParam>(),
    command<"set_biometric", Mode::kPool, &set_biometric, VaultStateParam, VaultServicesParam,
            ArgParam<"enabled", arg_bool>>(),
    command<"change_password", Mode::kPool, &change_password, VaultStateParam, VaultServicesParam,
            ArgParam<"oldPassword", arg_secret>, ArgParam<"newPassword", arg_secret>>(),
    command<"recover", Mode::kPool, &recover_with_code, VaultStateParam, VaultServicesParam,
            ArgParam<"recoveryCode", arg_secret>, ArgParam<"secretKey", arg_opt_secret>,
            ArgParam<"newPassword", arg_secret>>(),
    command<"secret_key_reveal", Mode::kPool, &secret_key_reveal, VaultStateParam,
            VaultServicesParam, ArgParam<"password", arg_secret>>(),
    command<"secret_key_copy", Mode::kPool, &secret_key_copy, VaultStateParam, VaultServicesParam,
            ArgParam<"password", arg_secret>>(),
    command<"reset_preview", Mode::kDirect, &reset_preview, VaultStateParam>(),
    command<"get_settings", Mode::kDirect, &get_settings, VaultStateParam>(),
    command<"update_settings_cmd", Mode::kDirect, &update_settings, VaultStateParam, StatesParam,
            ArgParam<"patch", arg_settings_patch>>(),
};

}  // namespace qm::app
