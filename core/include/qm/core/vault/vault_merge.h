// core/vault/vault_merge.h — copying every item of one vault into another under new ids, for an
// account switch that keeps the local data: bodies re-sealed under the target's Vault Key, file
// keys and blobs re-sealed for their new ids, groups of the same kind and name joined.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qm/core/vault/db.h"
#include "qm/core/vault/vault.h"

namespace qm::core {

struct VaultMergeResult {
  // Source item id -> target item id, for every source item except the skipped file items; a
  // joined group maps to the target group it joined.
  std::map<std::string, std::string> id_map;
  // Source items written into the target (trashed ones included).
  std::size_t imported = 0;
  // Source groups joined with a group of the target.
  std::size_t merged_groups = 0;
  // File items left out because a content blob is missing from the source's blob directory.
  std::size_t skipped_files = 0;
};

// Copies the source vault into the target; the source is only read. Every copied item is new,
// dirty and at revision 0 in the target, with the source's updated_at and trash flag; references
// between source items follow them to their new ids; the source's per-device values (where the
// target has none for that item and key) and its installation id come along.
//
// Both vaults must be unlocked (Locked otherwise, the source checked first). Fails with the
// errors of listing, Corrupt "file item" / "file_key", Crypto, Io (a blob that cannot be read or
// written) or Database; every such failure leaves the target as it was, without new rows or new
// blob files. A failure to refresh the target's index afterwards is returned while the merge
// stays committed.
DbResult<VaultMergeResult> vault_merge_into(Vault& target, Vault& source);

// Replaces, anywhere inside the value, every text that equals a key of the map as a whole by the
// mapped text. Member names, other texts and non-text values stay.
void json_remap_strings(nlohmann::json& value, const std::map<std::string, std::string>& id_map);

// The key text a group's name-based id is derived from: "group", NUL, the kind, NUL, and the name
// trimmed of white space and fully lower-cased.
std::string group_merge_key(std::string_view kind, std::string_view name);

}  // namespace qm::core
