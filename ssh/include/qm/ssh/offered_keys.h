// ssh/offered_keys.h — which SSH key items are offered to SSH clients under the selected key
// group, and in which order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/ssh/public_key.h"

namespace qm::ssh {

// One group item of the kind "ssh_key".
struct GroupView {
  std::string id;
  std::string name;
};

// One key offered to SSH clients.
struct OfferedKey {
  std::string id;           // the item id
  std::string name;         // the item's title
  std::string fingerprint;  // the body's "fingerprint" as stored; empty when absent
  std::string public_key;   // the body's "public_key" text as stored
  PublicKey key;            // parsed from public_key; matches sign requests, finds duplicates
  std::optional<std::string> group_id;  // kept only when it names an existing key group
  bool agent_enabled = true;
  bool confirm = true;
  bool from_group = false;  // offered because it belongs to the selected group
};

// The record of one ssh_key item, or nullopt when its "public_key" is missing or does not parse
// (such an item is never offered and is no error). "agent_enabled" and "require_confirm" are
// true unless the body holds false; the group is kept only when it is one of the key groups.
std::optional<OfferedKey> ssh_key_record(std::string id, std::string title,
                                         const std::optional<std::string>& group_id,
                                         const nlohmann::json& body,
                                         const std::vector<GroupView>& key_groups);

// The selected group: the key group whose id equals the selection; none when the selection is
// absent or names no key group.
std::optional<GroupView> selected_key_group(const std::optional<std::string>& selection,
                                            const std::vector<GroupView>& key_groups);

// The offered list from the records in the vault's listing order: enabled keys that have no
// group or belong to the selected one (none selected: only keys without a group); the selected
// group's keys first, each part by lower-cased name (stable); later copies of an earlier key
// dropped.
std::vector<OfferedKey> ssh_key_list_sort(std::vector<OfferedKey> records,
                                          const std::optional<std::string>& selected_group_id);

}  // namespace qm::ssh
