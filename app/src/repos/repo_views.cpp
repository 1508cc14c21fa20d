/*
 * Joins repository records with their known state and with the folders of this device into views,
 * then writes the views as JSON. The build functions do the path and folder work, so the writers
 * print what a view already holds. RepoList is the outer object: its writer calls those for the
 * repositories and groups, and a repository adds its state members to its own object.
 */
#include "qm/app/repos/repo_views.h"

#include "qm/app/repos/repo_paths.h"
#include "qm/core/json/json_fields.h"
#include "qm/gitops/path_display.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;

DirState local_dir_state(const std::string& local_path) {
  const fs::path path(local_path);
  // A relative path names no folder of this device.
  if (!path.is_absolute())
    return DirState::kMissing;
  return gitops::repo_dir_state(path);
}

}  // namespace

std::vector<RepoView> repo_views_build(const std::vector<RepoRecord>& records,
                                       const std::map<std::string, RepoState, std::less<>>& states,
                                       const fs::path& root) {
  std::vector<RepoView> views;
  views.reserve(records.size());
  for (const RepoRecord& r : records) {
    RepoView view{r, std::nullopt, {}};
    // A record without an entry keeps an empty state. The view holds a copy, so the changes below
    // don't reach the map.
    if (const auto it = states.find(r.id); it != states.end())
      view.state = it->second;
    if (r.local_path) {
      // A state already known wins; the folder is looked at when there is none.
      if (!view.state.state)
        view.state.state = local_dir_state(*r.local_path);
    } else {
      // Without a local path there is no folder that status, state or error could describe, so
      // what the map held for them is dropped. The last operation, running and checked_at stay.
      // The clone target is worked out instead and stays empty when repo_clone_target gives none.
      view.state.status.reset();
      view.state.state.reset();
      view.state.error.reset();
      if (const auto target = repo_clone_target(root, r))
        view.clone_target = gitops::path_display(*target);
    }
    views.push_back(std::move(view));
  }
  return views;
}

std::vector<RepoGroupView> repo_group_views_build(const std::vector<RepoGroup>& groups,
                                                  const fs::path& root,
                                                  const std::vector<RepoRecord>& records) {
  std::vector<RepoGroupView> views;
  views.reserve(groups.size());
  for (const RepoGroup& g : groups) {
    std::uint64_t count = 0;
    // Each group walks all the records, hidden ones included. With records in groups a, b and a
    // and one in no group, a counts 2.
    for (const RepoRecord& r : records)
      count += r.group && r.group->id == g.id ? 1 : 0;
    views.push_back(
        {g.id, g.name, g.clone_dir, gitops::path_display(repo_group_dir(root, g)), count});
  }
  return views;
}

void write_json(core::JsonWriter& w, const RepoView& view) {
  const RepoRecord& r = view.record;
  w.begin_object();
  w.key("id");
  w.string(r.id);
  w.key("name");
  w.string(r.name);
  w.key("url");
  w.string(r.url);
  w.key("group_id");
  if (r.group)
    w.string(r.group->id);
  else
    w.null();
  w.key("group");
  // No group gives an empty string here but null for group_id, so group_id is what tells a missing
  // group from one with an empty name.
  w.string(r.group ? r.group->name : std::string());
  core::json_field_opt_string(w, "default_branch", r.default_branch);
  w.key("tags");
  w.begin_array();
  for (const std::string& tag : r.tags)
    w.string(tag);
  w.end_array();
  core::json_field_opt_string(w, "auth_ref", r.auth_ref);
  core::json_field_opt_string(w, "notes", r.notes);
  w.key("updated_at");
  w.i64(r.updated_at);
  core::json_field_opt_string(w, "local_path", r.local_path);
  w.key("auto_pull");
  w.boolean(r.auto_pull);
  w.key("hidden");
  w.boolean(r.hidden);
  core::json_field_opt_string(w, "clone_target", view.clone_target);
  // These members land in the object opened above, beside the record's, so their keys must differ
  // from those.
  write_state_members(w, view.state);
  w.end_object();
}

void write_json(core::JsonWriter& w, const RepoGroupView& view) {
  w.begin_object();
  w.key("id");
  w.string(view.id);
  w.key("name");
  w.string(view.name);
  core::json_field_opt_string(w, "dir", view.dir);
  w.key("effective_dir");
  w.string(view.effective_dir);
  w.key("count");
  w.u64(view.count);
  w.end_object();
}

void write_json(core::JsonWriter& w, const RepoList& list) {
  w.begin_object();
  w.key("repos");
  w.begin_array();
  for (const RepoView& view : list.repos)
    write_json(w, view);
  w.end_array();
  w.key("groups");
  w.begin_array();
  for (const RepoGroupView& view : list.groups)
    write_json(w, view);
  w.end_array();
  core::json_field_opt_string(w, "git_version", list.git_version);
  core::json_field_opt_string(w, "git_error", list.git_error);
  w.key("last_fetch_at");
  if (list.last_fetch_at)
    w.i64(*list.last_fetch_at);
  else
    w.null();
  w.key("root");
  w.string(list.root);
  w.key("home");
  w.string(list.home);
  w.key("batch");
  if (list.batch)
    write_json(w, *list.batch);
  else
    w.null();
  w.end_object();
}

}  // namespace qm::app
