// app/items/group_items.h — the group items that organise repositories, API keys and SSH keys:
// checking a group, listing the groups of a kind, and finding or creating a group by name. These
// run on an open vault inside the caller's hold of the vault mutex, so that one caller can combine
// several of them; none announces a change.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/app/command/vocabulary.h"
#include "qm/core/json/json_writer.h"
#include "qm/core/vault/db.h"
#include "qm/core/vault/vault.h"

namespace qm::app {

// One group as lists show it: its id and its name (the list record's title).
struct GroupView {
  std::string id;
  std::string name;

  friend bool operator==(const GroupView&, const GroupView&) = default;
};

// {"id","name"}.
void write_json(core::JsonWriter& w, const GroupView& group);

// A stored group with a valid kind.
struct CheckedGroup {
  nlohmann::json body;
  GroupKind kind = GroupKind::kRepo;
};

// The group item of that id when it is of type group, its body an object and its "kind" one of
// the three kind texts; none for any other item. The trash flag is not looked at. Fails with the
// store's errors (ItemNotFound for an id without a row, Locked while locked).
core::DbResult<std::optional<CheckedGroup>> group_load_checked(core::Vault& vault,
                                                               std::string_view id);

// The live groups of the kind, sorted by their lower-cased name byte by byte; equal names stay
// newest first. Fails with Locked while locked.
core::DbResult<std::vector<GroupView>> groups_of_kind(const core::Vault& vault, GroupKind kind);

// Whether two names are the same group name: compared trimmed of white space and lower-cased.
bool group_name_eq(std::string_view a, std::string_view b);

// The id of the group of the kind named so (compared as group_name_eq, the first in
// groups_of_kind order); else a new group {"name": trimmed name, "kind"} under the id derived from
// the account, kind and name, or under a random id when an item already has that id (a group in
// the trash, a renamed group). Writes at most one item. Fails with the store's errors; the name's
// length and emptiness are the caller's to check.
core::DbResult<std::string> group_ensure(core::Vault& vault, GroupKind kind, std::string_view name);

}  // namespace qm::app
