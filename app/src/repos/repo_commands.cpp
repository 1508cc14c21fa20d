/*
 * Carries out the repository commands: listing, running an operation and refreshing the status.
 * Each loads the registry afresh and returns an error to the caller if that fails. Listing
 * combines the records with the hub's live state, while the other two first require git and then
 * hand the chosen records to the batch or probe code.
 */
#include "qm/app/repos/repo_commands.h"

#include <set>

#include "qm/app/repos/repo_batch.h"
#include "qm/app/repos/repo_paths.h"
#include "qm/core/util/text.h"
#include "qm/gitops/path_display.h"

namespace qm::app {

namespace fs = std::filesystem;

Result<RepoList, CmdError> repo_list(RepoServices& repos) {
  QM_TRY_ASSIGN(std::vector<RepoRecord> records, repos.registry_load());
  const fs::path root = repo_root_dir(repos.state(), repos.home());
  QM_TRY_ASSIGN(std::vector<RepoGroup> groups, repos.state().with_vault([](core::Vault& vault) {
    return repo_groups_load(vault);
  }));
  RepoList list;
  list.groups = repo_group_views_build(groups, root, records);
  // A missing or failing git doesn't fail the listing; its error travels in the list as text.
  if (auto version = repos.hub().git_version(); version.ok())
    list.git_version = std::move(version).value();
  else
    list.git_error = gitops::git_error_display(version.error());
  repos.hub().locked([&](RepoHubState& s) {
    // The set holds views into the ids of records, which must not change while the set is in use.
    std::set<std::string_view> present;
    for (const RepoRecord& r : records)
      present.insert(r.id);
    // Drops the state of repositories no longer registered. One that is still running is kept,
    // because erasing it would lose the mark that keeps a second run out.
    std::erase_if(s.states, [&](const auto& entry) {
      return !entry.second.running && !present.contains(entry.first);
    });
    // The views, the last fetch time and the batch are copied under the same lock, so they
    // describe one moment.
    list.repos = repo_views_build(records, s.states, root);
    list.last_fetch_at = s.last_fetch_at;
    list.batch = s.batch;
  });
  list.root = gitops::path_display(root);
  list.home = gitops::path_display(repo_home_dir(repos.home()));
  return list;
}

Result<BatchSummary, CmdError> repo_run(RepoServices& repos, Op op,
                                        std::optional<std::vector<std::string>> ids,
                                        std::optional<std::string> root) {
  QM_TRY(repos.require_git());
  // A missing or blank root leaves the stored setting alone. A given one is saved before
  // clone_root is worked out, and it stays saved even if a later step fails.
  if (root && !trim_white_space(*root).empty()) {
    const fs::path expanded = repo_path_expand(repos.home(), *root);
    if (!expanded.is_absolute())
      return CmdError{ErrorCode::kBadRequest, "根目录必须是绝对路径"};
    const std::string text = gitops::path_display(expanded);
    QM_TRY(repos.state().with_settings([&](Settings& s) { s.repo_root = text; }));
  }
  QM_TRY_ASSIGN(std::vector<RepoRecord> records, repos.registry_load());
  // Explicit ids take the place of the selection by operation; an empty list of ids is still an
  // explicit choice.
  records = ids ? repo_select_ids(std::move(records), *ids) : repo_select(std::move(records), op);
  const fs::path clone_root = repo_root_dir(repos.state(), repos.home());
  QM_TRY_ASSIGN(BatchPlan plan, repo_batch_plan(repos.state(), records, op, clone_root));
  return repo_batch_run(repos, op, std::move(plan.jobs), std::move(plan.decided), false);
}

Result<Nothing, CmdError> repo_refresh(RepoServices& repos,
                                       std::optional<std::vector<std::string>> ids) {
  QM_TRY(repos.require_git());
  QM_TRY_ASSIGN(std::vector<RepoRecord> records, repos.registry_load());
  // Without ids the status of every registered repository with a local path is read.
  if (ids)
    records = repo_select_ids(std::move(records), *ids);
  repos.wake_secrets();
  repo_status_refresh(repos, records);
  return Nothing{};
}

}  // namespace qm::app
