// app/items/group_commands.h — the commands of groups: list the groups of a kind, create one (or
// find the one of that kind and name), rename and delete. Each holds the vault mutex for its
// vault work only and announces "items-changed" after releasing it when it succeeds; a failing
// command changes nothing and announces nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "qm/app/command/cmd_error.h"
#include "qm/app/command/result_writer.h"
#include "qm/app/command/vocabulary.h"
#include "qm/app/items/group_items.h"
#include "qm/app/state/app_state.h"
#include "qm/app/vault/vault_services.h"
#include "qm/core/result.h"

namespace qm::app {

// The longest group name, in Unicode scalar values.
inline constexpr std::size_t kGroupNameMaxChars = 64;

// The name trimmed of white space, or "bad_request" "分组名不能为空" / "分组名不能超过 64 个字".
Result<std::string, CmdError> validate_group_name(std::string_view name);

// The live groups of the kind, by lower-cased name.
Result<std::vector<GroupView>, CmdError> group_list(AppState& state, GroupKind kind);

// The id of the group of the kind with that name (trimmed, case ignored), created when there is
// none. Announces "items-changed" also when the group existed.
Result<std::string, CmdError> group_create(AppState& state, VaultServices& services, GroupKind kind,
                                           std::string name);

// Gives the group the trimmed name, keeping every other body member and its id. An id of no
// item: "not_found" "条目不存在"; another item: "not_found" "分组不存在"; another group of the
// kind with an equal name: "conflict" "已有名为「name」的分组". A group in the trash can be
// renamed.
Result<Nothing, CmdError> group_rename(AppState& state, VaultServices& services, std::string id,
                                       std::string name);

// Moves the group to the trash; its members keep pointing at it. An id of no item or of an item
// that is not a group: "not_found" "条目不存在".
Result<Nothing, CmdError> group_delete(AppState& state, VaultServices& services, std::string id);

}  // namespace qm::app
