// app/items/item_rules.h — what the item commands know of every item type: the member that names
// an item, its secret members, and the check every body passes before it is stored.
#pragma once

#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qm/app/command/cmd_error.h"
#include "qm/core/result.h"
#include "qm/core/vault/item_type.h"

namespace qm::app {

// The sentences of the body checks.
inline constexpr std::string_view kDataNotObject = "data 必须是对象";
inline constexpr std::string_view kNameEmpty = "名称不能为空";
inline constexpr std::string_view kUrlEmpty = "远程地址不能为空";
inline constexpr std::string_view kGroupKindInvalid = "分组类别无效";
inline constexpr std::string_view kUnknownTypeLead = "未知类型 ";

// The member that names an item of the type: "filename" for files, "title" for notes, "name"
// for every other type.
std::string_view name_member_of(core::ItemType type);

// The secret members of the type in their fixed order; empty for types without secrets. These
// leave the vault only through an explicit reveal or copy.
std::span<const std::string_view> secret_fields_of(core::ItemType type);

// The item type of an argument text, compared exactly; otherwise "bad_request" with "未知类型 "
// followed by the text.
Result<core::ItemType, CmdError> item_type_from_arg(std::string_view text);

// Checks a body before it is stored, stopping at the first failure: it must be an object, its
// name member a string that is not blank, a git repository's "url" likewise, a group's "kind" one
// of "repo", "api_key", "ssh_key". Each failure is "bad_request" with its sentence above. Never
// changes the body.
Result<void, CmdError> validate_item_data(core::ItemType type, const nlohmann::json& body);

// The group-kind check on its own: "kind" must be exactly one of the three kind texts.
Result<void, CmdError> group_kind_check(const nlohmann::json& body);

}  // namespace qm::app
