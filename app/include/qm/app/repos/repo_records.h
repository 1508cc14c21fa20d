// app/repos/repo_records.h — the git_repo items as this device sees them: the repository groups
// with their clone folders, one record per repository with its per-device values, the one-time
// conversion of group names left in old bodies, and the selections a batch works on.
//
// Every function here runs on an open vault inside the caller's hold of the vault mutex.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/app/repos/repo_vocabulary.h"
#include "qm/core/vault/db.h"
#include "qm/core/vault/vault.h"

namespace qm::app {

// The per-device keys of repository and repository-group items.
inline constexpr std::string_view kRepoLocalPath = "local_path";
inline constexpr std::string_view kRepoAutoPull = "auto_pull";
inline constexpr std::string_view kRepoHidden = "hidden";
inline constexpr std::string_view kRepoCloneDir = "clone_dir";

struct RepoGroup {
  std::string id;
  std::string name;
  std::optional<std::string> clone_dir;  // this device's clone folder of the group
  friend bool operator==(const RepoGroup&, const RepoGroup&) = default;
};

struct RepoRecord {
  std::string id;
  std::string name;
  std::string url;  // empty when the body has none
  std::vector<std::string> tags;
  std::optional<RepoGroup> group;  // absent when group_id names no repository group
  std::optional<std::string> default_branch;
  std::optional<std::string> auth_ref;
  std::optional<std::string> notes;
  std::optional<std::string> local_path;
  std::int64_t updated_at = 0;
  bool auto_pull = true;
  bool hidden = false;
};

// The per-device readings: auto_pull is false only for exactly "0", hidden true only for
// exactly "1".
bool repo_auto_pull_reading(const std::optional<std::string_view>& stored);
bool repo_hidden_reading(const std::optional<std::string_view>& stored);

// The repository groups in group order, each with its clone folder.
core::DbResult<std::vector<RepoGroup>> repo_groups_load(core::Vault& vault);

// Moves the group name of every body that still has a "group" member into "group_id" (finding
// or creating that group) and removes "group"; answers whether any item was stored.
core::DbResult<bool> repo_group_migrate(core::Vault& vault);

// Every repository, sorted by (lower-cased group name, records without a group first;
// lower-cased name), ties in listing order.
core::DbResult<std::vector<RepoRecord>> repo_records_from_items(core::Vault& vault);

// The records a batch of the operation works on when no ids are given: never hidden ones;
// clone: not cloned here; pull: cloned with auto_pull; fetch: cloned.
std::vector<RepoRecord> repo_select(std::vector<RepoRecord> records, Op op);
// The records whose id is one of the ids (hidden ones too), in record order.
std::vector<RepoRecord> repo_select_ids(std::vector<RepoRecord> records,
                                        const std::vector<std::string>& ids);

}  // namespace qm::app
