/*
 * Builds the repo records the rest of the program works on, joining vault items with their groups
 * and the values kept per device. Groups are loaded first so that each item's group_id can be
 * resolved while its record is built, and the finished list is sorted for display. The select
 * functions then narrow such a list by operation or by id without touching the vault. A separate
 * migration rewrites items that still carry a group name so that they refer to a group by id.
 */
#include "qm/app/repos/repo_records.h"

#include <algorithm>
#include <utility>

#include "qm/app/items/group_items.h"
#include "qm/core/json/body_members.h"
#include "qm/core/util/unicode.h"
#include "qm/core/vault/item_index.h"
#include "qm/core/vault/item_store.h"

namespace qm::app {
namespace {

using core::ItemType;

core::DbResult<std::optional<std::string>> device_text(core::Vault& vault, std::string_view id,
                                                       std::string_view key) {
  QM_TRY_ASSIGN(std::optional<SecretString> value, core::device_local_get(vault, id, key));
  if (!value)
    return std::optional<std::string>();
  return std::optional<std::string>(std::string(value->view()));
}

// Treats a stored empty text as no value, so callers need to test only whether a folder is
// present.
std::optional<std::string> non_empty(std::optional<std::string> text) {
  if (text && text->empty())
    return std::nullopt;
  return text;
}

// Sorts by the lower-cased group name (ungrouped first), then the lower-cased name, each key
// computed once; equal keys keep the listing order.
void sort_records(std::vector<RepoRecord>& records) {
  struct Keyed {
    bool grouped;
    std::string group;
    std::string name;
    RepoRecord record;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(records.size());
  for (RepoRecord& r : records) {
    const bool grouped = r.group.has_value();
    std::string group = grouped ? to_lower_full(r.group->name) : std::string();
    std::string name = to_lower_full(r.name);
    // The record is moved last, after both keys have been computed from its names.
    keyed.push_back({grouped, std::move(group), std::move(name), std::move(r)});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    // False sorts before true, which puts ungrouped records first. The flag is needed because a
    // group whose name is empty would otherwise mix with them.
    return std::tie(a.grouped, a.group, a.name) < std::tie(b.grouped, b.group, b.name);
  });
  records.clear();
  for (Keyed& k : keyed)
    records.push_back(std::move(k.record));
}

}  // namespace

// On unless switched off: absent, "1" and any unexpected text give true, and only "0" gives false.
bool repo_auto_pull_reading(const std::optional<std::string_view>& stored) {
  return !(stored && *stored == "0");
}

// The opposite default: absent, "0" and unexpected text all leave the repo visible.
bool repo_hidden_reading(const std::optional<std::string_view>& stored) {
  return stored && *stored == "1";
}

core::DbResult<std::vector<RepoGroup>> repo_groups_load(core::Vault& vault) {
  QM_TRY_ASSIGN(std::vector<GroupView> views, groups_of_kind(vault, GroupKind::kRepo));
  std::vector<RepoGroup> groups;
  groups.reserve(views.size());
  for (GroupView& view : views) {
    QM_TRY_ASSIGN(std::optional<std::string> dir, device_text(vault, view.id, kRepoCloneDir));
    groups.push_back({std::move(view.id), std::move(view.name), non_empty(std::move(dir))});
  }
  return groups;
}

// Returns whether any item was rewritten. Items without the "group" member are passed over, so a
// second run over migrated items changes nothing. An error ends the run at that item.
core::DbResult<bool> repo_group_migrate(core::Vault& vault) {
  QM_TRY_ASSIGN(const core::SummaryList listed,
                core::vault_list_summaries(vault, ItemType::kGitRepo));
  bool changed = false;
  for (const core::ItemSummary& summary : listed) {
    QM_TRY_ASSIGN(core::Item item, core::vault_get_item(vault, summary.id));
    if (!item.body.is_object() || !item.body.contains("group"))
      continue;
    nlohmann::json body = item.body;
    const std::optional<std::string> name = core::body_trimmed_text(body, "group");
    // Removed even when the name is blank or a group_id is already there; otherwise the item would
    // be picked up again on the next run.
    body.erase("group");
    // An existing group_id wins over the old name. A body with group "Web" and no group_id ends up
    // with the id group_ensure returns for "Web".
    if (name && !core::body_trimmed_text(body, "group_id")) {
      QM_TRY_ASSIGN(std::string group_id, group_ensure(vault, GroupKind::kRepo, *name));
      body["group_id"] = std::move(group_id);
    }
    QM_TRY(core::vault_update_item(vault, summary.id, body));
    changed = true;
  }
  return changed;
}

// Reads each listed item in full, since the summary lacks the URL and the other body members. One
// failed read fails the whole load, so callers do not get a partial list.
core::DbResult<std::vector<RepoRecord>> repo_records_from_items(core::Vault& vault) {
  QM_TRY_ASSIGN(std::vector<RepoGroup> groups, repo_groups_load(vault));
  QM_TRY_ASSIGN(const core::SummaryList listed,
                core::vault_list_summaries(vault, ItemType::kGitRepo));
  std::vector<RepoRecord> records;
  records.reserve(listed.size());
  for (const core::ItemSummary& summary : listed) {
    QM_TRY_ASSIGN(core::Item item, core::vault_get_item(vault, summary.id));
    RepoRecord r;
    r.id = summary.id;
    r.name = summary.title;
    r.tags = summary.tags;
    r.updated_at = summary.updated_at;
    // A missing URL becomes an empty text, which is why code that matches by address tests for
    // empty first.
    r.url = core::body_trimmed_text(item.body, "url").value_or(std::string());
    if (const auto group_id = core::body_trimmed_text(item.body, "group_id")) {
      const auto it = std::find_if(groups.begin(), groups.end(),
                                   [&](const RepoGroup& g) { return g.id == *group_id; });
      // An id that matches no loaded group leaves the record ungrouped instead of failing the
      // load.
      if (it != groups.end())
        r.group = *it;
    }
    r.default_branch = core::body_trimmed_text(item.body, "default_branch");
    r.auth_ref = core::body_trimmed_text(item.body, "auth_ref");
    r.notes = core::body_trimmed_text(item.body, "notes");
    QM_TRY_ASSIGN(r.local_path, device_text(vault, r.id, kRepoLocalPath));
    r.local_path = non_empty(std::move(r.local_path));
    QM_TRY_ASSIGN(const std::optional<std::string> auto_pull,
                  device_text(vault, r.id, kRepoAutoPull));
    r.auto_pull = repo_auto_pull_reading(auto_pull);
    QM_TRY_ASSIGN(const std::optional<std::string> hidden, device_text(vault, r.id, kRepoHidden));
    r.hidden = repo_hidden_reading(hidden);
    records.push_back(std::move(r));
  }
  sort_records(records);
  return records;
}

// Keeps the records an operation applies to, in their order. Cloning needs a repo without a
// folder, fetching one with a folder, and pulling one with a folder and auto pull on. Hidden repos
// are dropped for all three.
std::vector<RepoRecord> repo_select(std::vector<RepoRecord> records, Op op) {
  std::erase_if(records, [op](const RepoRecord& r) {
    if (r.hidden)
      return true;
    switch (op) {
      case Op::kClone:
        return r.local_path.has_value();
      case Op::kPull:
        return !r.local_path || !r.auto_pull;
      case Op::kFetch:
        return !r.local_path;
    }
    // A value outside the enumerators selects nothing.
    return true;
  });
  return records;
}

// The result follows the order of records, not of ids. Ids without a record are ignored, and an
// empty id list gives an empty result, not the full list.
std::vector<RepoRecord> repo_select_ids(std::vector<RepoRecord> records,
                                        const std::vector<std::string>& ids) {
  std::erase_if(records, [&ids](const RepoRecord& r) {
    return std::find(ids.begin(), ids.end(), r.id) == ids.end();
  });
  return records;
}

}  // namespace qm::app
