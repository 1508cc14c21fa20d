// app/command/rows/api_key_rows.h — the API-key provider table and the detection of a pasted key.
#pragma once

#include <array>

#include "qm/app/api_keys/provider_commands.h"
#include "qm/app/command/arg_readers.h"
#include "qm/app/command/command.h"

namespace qm::app {

// Both read only the static table: they run directly.
inline constexpr std::array kApiKeyRows = {
    command<"api_key_providers", Mode::kDirect, &api_key_providers_cmd>(),
    command<"detect_provider", Mode::kDirect, &detect_provider_cmd, ArgParam<"key", arg_string>>(),
};

}  // namespace qm::app
