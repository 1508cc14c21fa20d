// app/items/item_access.h — the item operations other subsystems use instead of the vault store:
// loading one item and writing a new body for an existing one, each under one hold of the vault
// mutex. Neither announces a change; the calling command does.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qm/app/command/cmd_error.h"
#include "qm/app/state/app_state.h"
#include "qm/core/result.h"
#include "qm/core/vault/item.h"
#include "qm/core/vault/item_summary.h"

namespace qm::app {

// The item whatever its type and trash flag; the caller checks the type. Fails with
// not_initialized, locked, not_found "条目不存在" or internal (the store's text).
Result<core::Item, CmdError> with_vault_get_item(AppState& state, std::string id);
Result<core::Item, CmdError> with_vault_load_item(AppState& state, std::string_view id);

// Makes the object the item's body as it is: the old version goes to the item history, the item
// is marked for the next sync. No check, no keeping of secret members: the caller builds the
// whole body from the stored one. Answers the new list record; fails as with_vault_get_item and
// then writes nothing.
Result<core::ItemSummary, CmdError> with_vault_update_item_data(AppState& state,
                                                                std::string_view id,
                                                                const nlohmann::json& body);

}  // namespace qm::app
