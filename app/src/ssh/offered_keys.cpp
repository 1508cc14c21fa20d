/*
 * Turns the vault's SSH key items into the sorted list of keys to offer, and into a plain index of
 * fingerprints and titles. Both paths list the summaries first and then read each full item, and
 * the first failing read ends the call with its error instead of a shortened list. The exported
 * functions work on a vault the caller passes in and take no lock themselves.
 */
#include "qm/app/ssh/offered_keys.h"

#include "qm/app/items/group_items.h"
#include "qm/core/vault/item_index.h"
#include "qm/core/vault/item_store.h"

namespace qm::app {
namespace {

std::vector<ssh::GroupView> ssh_key_groups(std::vector<GroupView> groups) {
  std::vector<ssh::GroupView> out;
  out.reserve(groups.size());
  for (auto& g : groups)
    out.push_back({std::move(g.id), std::move(g.name)});
  return out;
}

// A missing fingerprint, or one that is not a string, gives an empty string and no error.
std::string fingerprint_of(const nlohmann::json& body) {
  if (!body.is_object())
    return {};
  const auto it = body.find("fingerprint");
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

core::DbResult<std::vector<ssh::OfferedKey>> ssh_keys_from_items(
    core::Vault& vault, const std::vector<ssh::GroupView>& key_groups) {
  QM_TRY_ASSIGN(auto summaries, core::vault_list_summaries(vault, core::ItemType::kSshKey));
  std::vector<ssh::OfferedKey> records;
  for (const core::ItemSummary& summary : summaries) {
    // The item's body holds its private key; Item wipes it when released.
    QM_TRY_ASSIGN(const core::Item item, core::vault_get_item(vault, summary.id));
    auto record =
        ssh::ssh_key_record(summary.id, summary.title, summary.group_id, item.body, key_groups);
    // An item that yields no record is left out without failing the rest.
    if (record)
      records.push_back(std::move(*record));
  }
  return records;
}

core::DbResult<OfferedKeys> vault_ssh_offered_keys(core::Vault& vault,
                                                   const std::optional<std::string>& selection) {
  QM_TRY_ASSIGN(auto groups, groups_of_kind(vault, GroupKind::kSshKey));
  const auto key_groups = ssh_key_groups(std::move(groups));
  QM_TRY_ASSIGN(auto records, ssh_keys_from_items(vault, key_groups));
  OfferedKeys offered;
  offered.group = ssh::selected_key_group(selection, key_groups);
  // The id is copied because the group itself stays in the result; with no group selected the sort
  // receives nullopt.
  const std::optional<std::string> group_id =
      offered.group ? std::optional<std::string>(offered.group->id) : std::nullopt;
  offered.keys = ssh::ssh_key_list_sort(std::move(records), group_id);
  return offered;
}

core::DbResult<std::vector<SshKeyIndexEntry>> ssh_key_index(core::Vault& vault) {
  QM_TRY_ASSIGN(auto summaries, core::vault_list_summaries(vault, core::ItemType::kSshKey));
  std::vector<SshKeyIndexEntry> index;
  index.reserve(summaries.size());
  for (const core::ItemSummary& summary : summaries) {
    QM_TRY_ASSIGN(const core::Item item, core::vault_get_item(vault, summary.id));
    // Items without a fingerprint stay in the index, so it has one entry for each summary, in the
    // same order.
    index.push_back({fingerprint_of(item.body), summary.title});
  }
  return index;
}

}  // namespace qm::app
