// core/vault/merge.h — the three-way merge of a pulled item with the local copy that has
// unpushed changes, against the base both started from. The merges never fail and never ask:
// a member both sides changed differently goes to the newer copy (the server's on equal times)
// and is reported as a conflict.
#pragma once

#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

namespace qm::core {

struct MergeResult {
  nlohmann::json merged;
  bool conflicted = false;
};

// Merges two bodies member by member (top level only; values compared with strict JSON equality
// where 1 and 1.0 differ). Bodies that are not both objects: the newer one whole, conflicted when
// they differ. Without a base object every difference is a conflict.
MergeResult item_merge_fields(const nlohmann::json* base, const nlohmann::json& local,
                              const nlohmann::json& server, bool local_newer);

// The same per-member rule over two objects, where a missing base object means a member present
// on one side only is taken from that side.
MergeResult json_members_merge(const nlohmann::json* base, const nlohmann::json& local,
                               const nlohmann::json& server, bool local_newer);

// Refines the merged body of a password list: entries merged per id (listed in the newer body's
// order, then the other's new ones), current passwords and histories per entry id, ids of removed
// entries dropped. Returns whether any part had to choose a side.
bool password_list_merge(const nlohmann::json* base, const nlohmann::json& local,
                         const nlohmann::json& server, nlohmann::json& merged, bool local_newer);

// When both sides changed a repository secret file's content (or, without a base, the contents
// differ), keeps the losing side's version in the merged body's "conflict" member with the time
// `now` in milliseconds.
void repo_secret_merge_files(const nlohmann::json* base, const nlohmann::json& local,
                             const nlohmann::json& server, nlohmann::json& merged, bool local_newer,
                             std::int64_t now);

}  // namespace qm::core
