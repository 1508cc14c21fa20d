/*
 * Changes the per-device settings of repos and groups, lets the user pick a folder, and opens a
 * repo's folder in a tool. Folder arguments pass through folder_change before the vault is
 * entered, so a bad path is refused with nothing written. After a write, the hub state is cleared
 * where it no longer applies, the records are loaded again, and events or a status refresh follow.
 * Opening reads the stored folder from the vault and checks it on disk before a tool is started.
 */
#include "qm/app/repos/repo_local.h"

#include <algorithm>
#include <system_error>

#include "qm/app/events/events.h"
#include "qm/app/items/group_items.h"
#include "qm/app/repos/repo_batch.h"
#include "qm/app/repos/repo_paths.h"
#include "qm/app/repos/repo_records.h"
#include "qm/core/util/text.h"
#include "qm/core/util/unicode.h"
#include "qm/core/vault/item_store.h"
#include "qm/gitops/path_display.h"
#include "qm/platform/openers.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;

// A folder argument: none leaves the value alone, a blank text clears it, anything else is
// "~"-expanded and must be absolute.
struct FolderChange {
  bool given = false;
  std::optional<std::string> folder;  // none: clear
};

// With home /home/u, "~/work" becomes /home/u/work, "work" is refused with the caller's message,
// and a text of spaces gives a change without a folder, which clears the value.
Result<FolderChange, CmdError> folder_change(const HomeSource& home,
                                             const std::optional<std::string>& text,
                                             std::string_view not_absolute) {
  if (!text)
    return FolderChange{};
  if (trim_white_space(*text).empty())
    return FolderChange{true, std::nullopt};
  const fs::path expanded = repo_path_expand(home, *text);
  if (!expanded.is_absolute())
    return CmdError{ErrorCode::kBadRequest, std::string(not_absolute)};
  return FolderChange{true, gitops::path_display(expanded)};
}

core::DbResult<void> local_values_write(core::Vault& vault, const std::string& id,
                                        const FolderChange& folder,
                                        const std::optional<bool>& auto_pull,
                                        const std::optional<bool>& hidden) {
  // The item itself is not used. The read comes first so that an id the vault cannot supply fails
  // before any value is stored under it.
  QM_TRY(core::vault_get_item(vault, id));
  if (folder.given)
    QM_TRY(core::device_local_set(vault, id, kRepoLocalPath, folder.folder));
  // Off has to be stored as "0", because repo_auto_pull_reading takes an absent value as on.
  if (auto_pull)
    QM_TRY(core::device_local_set(vault, id, kRepoAutoPull, *auto_pull ? "1" : "0"));
  // Showing a repo again passes none instead of "0"; repo_hidden_reading takes only "1" as hidden,
  // so an absent value means visible.
  if (hidden)
    QM_TRY(core::device_local_set(vault, id, kRepoHidden,
                                  *hidden ? std::optional<std::string_view>("1") : std::nullopt));
  return {};
}

platform::OpenTool open_tool(Target target) {
  switch (target) {
    case Target::kTerminal:
      return platform::OpenTool::kTerminal;
    case Target::kEditor:
      return platform::OpenTool::kVsCode;
    case Target::kFolder:
      return platform::OpenTool::kExplorer;
  }
  // Reached only by a value outside the enumerators; it falls back to the folder view.
  return platform::OpenTool::kExplorer;
}

}  // namespace

// Each argument left out keeps its stored value. The order matters: the vault write must succeed
// before the hub state is cleared, and the records are loaded after both so that the refresh works
// on the new folder.
Result<Nothing, CmdError> repo_set_local(RepoServices& repos, std::string id,
                                         std::optional<std::string> local_path,
                                         std::optional<bool> auto_pull,
                                         std::optional<bool> hidden) {
  QM_TRY_ASSIGN(const FolderChange folder,
                folder_change(repos.home(), local_path, "本地路径必须是绝对路径"));
  QM_TRY(repos.state().with_vault([&](core::Vault& vault) {
    return local_values_write(vault, id, folder, auto_pull, hidden);
  }));
  if (folder.given) {
    repos.hub().locked([&](RepoHubState& s) {
      // The old result and error describe the previous folder and must not be shown for the new
      // one. The subscript creates an entry if the repo had none.
      RepoState& state = s.states[id];
      state.checked_at.reset();
      state.error.reset();
      state.status.reset();
      state.state.reset();
    });
    repos.wake_secrets();
  }
  QM_TRY_ASSIGN(std::vector<RepoRecord> records, repos.registry_load());
  // Narrows the refresh to this repo; the others keep the state they have.
  records = repo_select_ids(std::move(records), {id});
  // Hidden repos are left out of the update count, so the tray has to be compared again when
  // visibility changes.
  if (hidden) {
    emit_change(repos.events(), ChangeEvent::kReposChanged);
    repos.tray_sync();
  }
  repo_status_refresh(repos, records);
  return Nothing{};
}

Result<Nothing, CmdError> repo_group_set_dir(RepoServices& repos, std::string id,
                                             std::optional<std::string> dir) {
  QM_TRY_ASSIGN(FolderChange folder, folder_change(repos.home(), dir, "目录必须是绝对路径"));
  QM_TRY(repos.state().with_vault([&](core::Vault& vault) -> core::DbResult<void> {
    QM_TRY_ASSIGN(const std::vector<GroupView> groups, groups_of_kind(vault, GroupKind::kRepo));
    // Only ids of repo groups are accepted; any other id fails as not found, which keeps a clone
    // folder from being stored under an unrelated item.
    if (std::none_of(groups.begin(), groups.end(), [&](const GroupView& g) { return g.id == id; }))
      return core::VaultError(core::VaultError::Kind::kItemNotFound);
    return core::device_local_set(vault, id, kRepoCloneDir, folder.folder);
  }));
  emit_change(repos.events(), ChangeEvent::kReposChanged);
  return Nothing{};
}

std::optional<std::string> repo_pick_folder(RepoServices& repos, std::optional<std::string> title,
                                            std::optional<std::string> start) {
  framework::FileDialogRequest request;
  request.title = title.value_or("选择文件夹");
  request.parents = {{std::string(kMainWindow)}};
  if (start) {
    fs::path folder = repo_path_expand(repos.home(), *start);
    // A start folder that does not exist is dropped and the dialog is shown without one, so a
    // stale path does not block picking.
    if (repo_is_folder(folder))
      request.start_folder = std::move(folder);
  }
  const std::optional<fs::path> chosen = repos.dialogs().pick_folder(request);
  // None means no folder was chosen; nothing is stored here in either case.
  if (!chosen)
    return std::nullopt;
  return gitops::path_display(*chosen);
}

// Keeps two failures apart: kNotCloned when this device has no folder stored for the repo, and
// kMissing when one is stored but is not absolute or no longer a folder.
Result<Nothing, CmdError> repo_open(RepoServices& repos, AppHandle& app, platform::Spawner& spawner,
                                    std::string id, Target target) {
  QM_TRY_ASSIGN(const std::optional<std::string> stored,
                repos.state().with_vault(
                    [&](core::Vault& vault) -> core::DbResult<std::optional<std::string>> {
                      QM_TRY_ASSIGN(std::optional<SecretString> value,
                                    core::device_local_get(vault, id, kRepoLocalPath));
                      if (!value)
                        return std::optional<std::string>();
                      return std::optional<std::string>(std::string(value->view()));
                    }));
  if (!stored)
    return CmdError{ErrorCode::kNotCloned, "本机还没有 clone 这个仓库"};
  // A stored folder that is not absolute would be taken relative to the program's own folder.
  const fs::path folder(*stored);
  if (!folder.is_absolute() || !repo_is_folder(folder))
    return CmdError{ErrorCode::kMissing, "本地路径不存在：" + *stored};
  // Hidden only after the folder checks, so those refusals leave the panel open.
  app.shell().hide_panel_window();
  if (auto opened = platform::open_path_in_tool(spawner, open_tool(target), folder); !opened.ok())
    return CmdError{ErrorCode::kOpenFailed, opened.error().message()};
  return Nothing{};
}

}  // namespace qm::app
