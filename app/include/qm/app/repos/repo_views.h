// app/repos/repo_views.h — the answer of repo_list: each repository with this device's values
// and live state, the groups with their clone folders, and the facts around them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qm/app/repos/repo_records.h"
#include "qm/app/repos/repo_state.h"

namespace qm::app {

struct RepoView {
  RepoRecord record;
  std::optional<std::string> clone_target;
  RepoState state;
};

struct RepoGroupView {
  std::string id;
  std::string name;
  std::optional<std::string> dir;
  std::string effective_dir;
  std::uint64_t count = 0;
};

struct RepoList {
  std::vector<RepoView> repos;
  std::vector<RepoGroupView> groups;
  std::optional<std::string> git_version;
  std::optional<std::string> git_error;
  std::optional<std::int64_t> last_fetch_at;
  std::string root;
  std::string home;
  std::optional<BatchProgress> batch;
};

// One row per record in record order. A repository cloned here takes its state from the hub
// (the folder's state read now when none is kept); one not cloned here shows no status, state
// or error, and the folder a clone would be made in.
std::vector<RepoView> repo_views_build(const std::vector<RepoRecord>& records,
                                       const std::map<std::string, RepoState, std::less<>>& states,
                                       const std::filesystem::path& root);

std::vector<RepoGroupView> repo_group_views_build(const std::vector<RepoGroup>& groups,
                                                  const std::filesystem::path& root,
                                                  const std::vector<RepoRecord>& records);

void write_json(core::JsonWriter& w, const RepoView& view);
void write_json(core::JsonWriter& w, const RepoGroupView& view);
void write_json(core::JsonWriter& w, const RepoList& list);

}  // namespace qm::app
