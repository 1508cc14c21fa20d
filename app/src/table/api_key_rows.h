// app/table/api_key_rows.h — the API-key provider table, the detection of a pasted key and
// the environment export.
#pragma once

#include <array>

#include "qm/app/api_keys/api_key_vocabulary.h"
#include "qm/app/api_keys/env_commands.h"
#include "qm/app/api_keys/provider_commands.h"
#include "qm/app/command/arg_readers.h"
#include "qm/app/command/command.h"
#include "qm/app/state/app_state.h"
#include "qm/app/vault/vault_services.h"

namespace qm::app {

namespace api_key_rows {
using State = StateParam<AppState, "state">;
using Services = StateParam<VaultServices, "services">;
}  // namespace api_key_rows

// The table and the detection read only static data and run directly; the export commands run
// as tasks that take the settings lock and the vault mutex themselves, one after the other.
inline constexpr std::array kApiKeyRows = {
    command<"api_key_providers", Mode::kDirect, &api_key_providers>(),
    command<"detect_provider", Mode::kDirect, &detect_provider, ArgParam<"key", arg_string>>(),
    command<"apikey_env", Mode::kTask, &apikey_env, api_key_rows::State>(),
    command<"apikey_copy_env", Mode::kTask, &apikey_copy_env, api_key_rows::State,
            api_key_rows::Services>(),
    command<"apikey_set_target", Mode::kTask, &apikey_set_target, api_key_rows::State,
            ArgParam<"tool", arg_enum<Tool>>, ArgParam<"id", arg_opt_string>>(),
};

}  // namespace qm::app
