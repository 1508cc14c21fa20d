// app/table/group_rows.h — the commands of the groups that organise repositories, API
// keys and SSH keys.
#pragma once

#include <array>

#include "qm/app/command/arg_readers.h"
#include "qm/app/command/command.h"
#include "qm/app/items/group_commands.h"
#include "qm/app/state/app_state.h"
#include "qm/app/vault/vault_services.h"

namespace qm::app {

namespace group_rows {
using State = StateParam<AppState, "state">;
using Services = StateParam<VaultServices, "services">;
using Kind = ArgParam<"kind", arg_enum<GroupKind>>;
using Id = ArgParam<"id", arg_string>;
using Name = ArgParam<"name", arg_string>;
}  // namespace group_rows

// Tasks that take the vault mutex in their bodies.
inline constexpr std::array kGroupRows = {
    command<"group_list", Mode::kTask, &group_list, group_rows::State, group_rows::Kind>(),
    command<"group_create", Mode::kTask, &group_create, group_rows::State, group_rows::Services,
            group_rows::Kind, group_rows::Name>(),
    command<"group_rename", Mode::kTask, &group_rename, group_rows::State, group_rows::Services,
            group_rows::Id, group_rows::Name>(),
    command<"group_delete", Mode::kTask, &group_delete, group_rows::State, group_rows::Services,
            group_rows::Id>(),
};

}  // namespace qm::app
