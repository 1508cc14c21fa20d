/*
 * Reads groups out of the vault, lists them by kind, compares their names and creates them on
 * demand. Names are compared after trimming and lower-casing, and group_ensure uses the listing
 * and that comparison to reuse a group before it makes a new one. Functions that take a vault
 * expect the caller to have access to it already, as inside with_vault.
 */
#include "qm/app/items/group_items.h"

#include <algorithm>

#include "qm/core/json/json_fields.h"
#include "qm/core/util/text.h"
#include "qm/core/util/unicode.h"
#include "qm/core/vault/item_index.h"
#include "qm/core/vault/item_store.h"
#include "qm/core/vault/vault_merge.h"

namespace qm::app {
namespace {

using core::ItemType;

std::string normalised_name(std::string_view name) {
  return to_lower_full(trim_white_space(name));
}

// The position in wire_texts is cast to the enum, so the texts must stand in the order of the
// enumerators, counted from zero.
std::optional<GroupKind> group_kind_of(std::string_view text) {
  const auto kinds = wire_texts(GroupKind{});
  for (std::size_t i = 0; i < kinds.size(); ++i)
    if (kinds[i] == text)
      return static_cast<GroupKind>(i);
  return std::nullopt;
}

}  // namespace

void write_json(core::JsonWriter& w, const GroupView& group) {
  w.begin_object();
  core::json_field_string(w, "id", group.id);
  core::json_field_string(w, "name", group.name);
  w.end_object();
}

// Has three outcomes that callers must tell apart: a store failure, a missing item included, is an
// error; an existing item that is not a group with a known kind is an empty optional; anything
// else is the body with its parsed kind.
core::DbResult<std::optional<CheckedGroup>> group_load_checked(core::Vault& vault,
                                                               std::string_view id) {
  QM_TRY_ASSIGN(core::Item item, core::vault_get_item(vault, id));
  if (item.type != ItemType::kGroup || !item.body.is_object())
    return std::optional<CheckedGroup>();
  const auto kind = item.body.find("kind");
  if (kind == item.body.end() || !kind->is_string())
    return std::optional<CheckedGroup>();
  const std::optional<GroupKind> parsed = group_kind_of(kind->get_ref<const std::string&>());
  if (!parsed)
    return std::optional<CheckedGroup>();
  return std::optional<CheckedGroup>(CheckedGroup{item.body, *parsed});
}

core::DbResult<std::vector<GroupView>> groups_of_kind(const core::Vault& vault, GroupKind kind) {
  QM_TRY_ASSIGN(const core::SummaryList summaries,
                core::vault_list_summaries(vault, ItemType::kGroup));
  struct Keyed {
    std::string key;
    GroupView group;
  };
  std::vector<Keyed> keyed;
  for (const core::ItemSummary& s : summaries) {
    // The kind is taken from the summary's subtitle and the name from its title, so this filter
    // depends on the store filling both that way for groups.
    if (s.subtitle != json_enum_text(kind))
      continue;
    keyed.push_back({to_lower_full(s.title), GroupView{s.id, s.title}});
  }
  // Sorts by the lower-cased title, so "b", "A" comes out as "A", "b". Being stable, it leaves
  // titles that differ only in case in the order the store listed them.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  std::vector<GroupView> groups;
  groups.reserve(keyed.size());
  for (Keyed& k : keyed)
    groups.push_back(std::move(k.group));
  return groups;
}

// Names that differ only in letter case or in outer white space are equal: " Work " matches
// "work".
bool group_name_eq(std::string_view a, std::string_view b) {
  return normalised_name(a) == normalised_name(b);
}

core::DbResult<std::string> group_ensure(core::Vault& vault, GroupKind kind,
                                         std::string_view name) {
  const std::string trimmed(trim_white_space(name));
  QM_TRY_ASSIGN(std::vector<GroupView> groups, groups_of_kind(vault, kind));
  for (const GroupView& group : groups)
    if (group_name_eq(group.name, trimmed))
      return group.id;

  const nlohmann::json body = {{"name", trimmed}, {"kind", json_enum_text(kind)}};
  // The id is derived from the account, the kind and the trimmed name instead of being random, so
  // the same three inputs lead to the same group id.
  std::string id = core::derived_item_id(vault.account().id,
                                         core::group_merge_key(json_enum_text(kind), trimmed));
  auto existing = core::vault_get_item(vault, id);
  if (existing.ok()) {
    // The derived id is taken (a group in the trash, a renamed group, any other item): a new
    // group under a random id, leaving that item as it is.
    QM_TRY_ASSIGN(core::ItemSummary created,
                  core::vault_create_item(vault, ItemType::kGroup, body));
    return std::move(created.id);
  }
  // Only a not-found answer means that the derived id is free. Other failures are passed on, since
  // inserting after them could hit an item that could not be read.
  if (existing.error().kind() != core::VaultError::Kind::kItemNotFound)
    return std::move(existing).error();
  QM_TRY(core::vault_insert_item(vault, id, ItemType::kGroup, body));
  return id;
}

}  // namespace qm::app
