// app/items/item_edit_commands.h — creating an item and replacing an item's body. Both check and
// complete the body, store it under one hold of the vault mutex and then announce
// "items-changed"; both answer the stored item's list record.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "qm/app/command/cmd_error.h"
#include "qm/app/records/item_records.h"
#include "qm/app/state/app_state.h"
#include "qm/app/vault/vault_services.h"
#include "qm/core/result.h"

namespace qm::app {

// Stores a new item under a new id, stopping at the first failure: the type text must name a
// type exactly ("bad_request" "未知类型 " and the text); the body passes validate_item_data; an
// API key gets its provider from the registered provider lookup (none registered: none filled);
// an ssh_key body passes ssh_item_prepare. These checks come before the vault is touched; then
// not_initialized, locked or internal. Nothing is stored and nothing announced on failure.
Result<ItemSummary, CmdError> create_item(AppState& state, VaultServices& services,
                                          std::string item_type, nlohmann::json data);

// Replaces the body of the item (trashed ones included; its type and trash flag stay), loading
// and writing under one hold of the vault mutex so that no other change falls between: the item
// must exist (not_initialized, locked, not_found first); "data" must be an object ("data 必须是
// 对象"); secret members it leaves out keep their stored values and members sent as null are
// removed; an ssh_key body passes ssh_item_prepare against the stored body; then the body checks
// and the provider completion. The replaced version goes to the item history. Nothing changes and
// nothing is announced on failure.
Result<ItemSummary, CmdError> update_item(AppState& state, VaultServices& services, std::string id,
                                          nlohmann::json data);

}  // namespace qm::app
