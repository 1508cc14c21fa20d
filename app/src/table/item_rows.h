// app/table/item_rows.h — the generic item commands: listing, search and view, creation
// and update, reveal and copy of a field, and the trash.
#pragma once

#include <array>

#include "qm/app/command/arg_readers.h"
#include "qm/app/command/command.h"
#include "qm/app/items/item_edit_commands.h"
#include "qm/app/items/item_field_commands.h"
#include "qm/app/items/item_query_commands.h"
#include "qm/app/items/item_trash_commands.h"
#include "qm/app/state/app_state.h"
#include "qm/app/vault/vault_services.h"

namespace qm::app {

using ItemStateParam = StateParam<AppState, "state">;
using ItemServicesParam = StateParam<VaultServices, "services">;
using ItemIdParam = ArgParam<"id", arg_string>;

// Every one runs as a task and takes the vault mutex itself, for one store call at a time.
inline constexpr std::array kItemRows = {
    command<"list_items", Mode::kTask, &list_items, ItemStateParam,
            ArgParam<"itemType", arg_opt_string>>(),
    command<"search_items", Mode::kTask, &search_items, ItemStateParam,
            ArgParam<"query", arg_string>>(),
    command<"list_trash", Mode::kTask, &list_trash, ItemStateParam>(),
    command<"get_item", Mode::kTask, &get_item, ItemStateParam, ItemIdParam>(),
    command<"reveal_field", Mode::kTask, &reveal_field, ItemStateParam, ItemIdParam,
            ArgParam<"field", arg_string>>(),
    command<"copy_field", Mode::kTask, &copy_field, ItemStateParam, ItemServicesParam, ItemIdParam,
            ArgParam<"field", arg_string>>(),
    command<"create_item", Mode::kTask, &create_item, ItemStateParam, ItemServicesParam,
            ArgParam<"itemType", arg_string>, ArgParam<"data", arg_item_data>>(),
    command<"update_item", Mode::kTask, &update_item, ItemStateParam, ItemServicesParam,
            ItemIdParam, ArgParam<"data", arg_item_data>>(),
    command<"delete_item", Mode::kTask, &delete_item, ItemStateParam, ItemServicesParam,
            ItemIdParam>(),
    command<"restore_item", Mode::kTask, &restore_item, ItemStateParam, ItemServicesParam,
            ItemIdParam>(),
    command<"purge_item", Mode::kTask, &purge_item, ItemStateParam, ItemServicesParam,
            ItemIdParam>(),
};

}  // namespace qm::app
