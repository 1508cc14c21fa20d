/*
 * Validates group names and runs the list, create, rename and delete commands for groups, which
 * are stored as vault items. Each command does its vault work in one with_vault call, so a check
 * and the write that depends on it see the same vault. The commands that write notify only after
 * that call has succeeded; an error returns before the notification.
 */
#include "qm/app/items/group_commands.h"

#include <algorithm>

#include "qm/core/util/text.h"
#include "qm/core/util/unicode.h"
#include "qm/core/vault/item_store.h"

namespace qm::app {
namespace {

CmdError not_a_group() {
  return {ErrorCode::kNotFound, "分组不存在"};
}

CmdError no_such_item() {
  return cmd_error_from_core(core::VaultError::Kind::kItemNotFound);
}

}  // namespace

// Gives back the trimmed name, which callers must use in place of their input. Length is counted
// in Unicode scalars after trimming, not in bytes, so a Chinese character that takes three bytes
// in UTF-8 counts once, and a name of exactly kGroupNameMaxChars passes.
Result<std::string, CmdError> validate_group_name(std::string_view name) {
  const std::string_view trimmed = trim_white_space(name);
  if (trimmed.empty())
    return CmdError{ErrorCode::kBadRequest, "分组名不能为空"};
  if (count_scalars(trimmed) > kGroupNameMaxChars)
    return CmdError{ErrorCode::kBadRequest, "分组名不能超过 64 个字"};
  return std::string(trimmed);
}

Result<std::vector<GroupView>, CmdError> group_list(AppState& state, GroupKind kind) {
  return state.with_vault([&](core::Vault& vault) { return groups_of_kind(vault, kind); });
}

// Creating a group whose name is already used within the kind is no error: group_ensure returns
// the id of the existing group, and the notification is sent all the same.
Result<std::string, CmdError> group_create(AppState& state, VaultServices& services, GroupKind kind,
                                           std::string name) {
  QM_TRY_ASSIGN(const std::string trimmed, validate_group_name(name));
  QM_TRY_ASSIGN(std::string id, state.with_vault([&](core::Vault& vault) {
    return group_ensure(vault, kind, trimmed);
  }));
  services.notifier.notify_changed(VaultChange::kItems);
  return id;
}

Result<Nothing, CmdError> group_rename(AppState& state, VaultServices& services, std::string id,
                                       std::string name) {
  QM_TRY_ASSIGN(const std::string trimmed, validate_group_name(name));
  QM_TRY(state.with_vault([&](core::Vault& vault) -> Result<Nothing, CmdError> {
    auto loaded = group_load_checked(vault, id);
    // An id that names no item names no group either: the rename answers as for a non-group.
    if (!loaded.ok() && loaded.error().kind() == core::VaultError::Kind::kItemNotFound)
      return not_a_group();
    QM_TRY_AS(loaded, cmd_error_from_core);
    // The item exists but is not a group of a known kind.
    if (!*loaded)
      return not_a_group();
    CheckedGroup& group = **loaded;
    // Only groups of the same kind are compared, so two kinds may share a name. The group itself
    // is left out by id, which lets a rename change nothing but letter case, such as "Work" to
    // "work".
    QM_TRY_ASSIGN_AS(const std::vector<GroupView> listed, groups_of_kind(vault, group.kind),
                     cmd_error_from_core);
    const bool taken = std::any_of(listed.begin(), listed.end(), [&](const GroupView& other) {
      return other.id != id && group_name_eq(other.name, trimmed);
    });
    if (taken)
      return CmdError{ErrorCode::kConflict, "已有名为「" + trimmed + "」的分组"};
    // The loaded body is edited rather than built anew, so the kind and its other members survive
    // the update.
    group.body["name"] = trimmed;
    QM_TRY_AS(core::vault_update_item(vault, id, group.body), cmd_error_from_core);
    return Nothing{};
  }));
  services.notifier.notify_changed(VaultChange::kItems);
  return Nothing{};
}

Result<Nothing, CmdError> group_delete(AppState& state, VaultServices& services, std::string id) {
  QM_TRY(state.with_vault([&](core::Vault& vault) -> Result<Nothing, CmdError> {
    // The load is there for its check: without it, the id of a note or a key would be deleted
    // through the group command. A missing id leaves here as a store error, and an item that is
    // not a group gets the same not-found kind below.
    QM_TRY_ASSIGN_AS(const std::optional<CheckedGroup> loaded, group_load_checked(vault, id),
                     cmd_error_from_core);
    if (!loaded)
      return no_such_item();
    QM_TRY_AS(core::vault_delete_item(vault, id), cmd_error_from_core);
    return Nothing{};
  }));
  services.notifier.notify_changed(VaultChange::kItems);
  return Nothing{};
}

}  // namespace qm::app
