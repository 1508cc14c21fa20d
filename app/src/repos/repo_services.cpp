/*
 * Serves the repository commands with shared dependencies: it loads the records from the vault,
 * checks that git answers and signals other hubs through the state registry. A load runs from the
 * vault to the notifier, then hands the ids of the hidden records to the hub.
 */
#include "qm/app/repos/repo_services.h"

#include "qm/app/hubs/secret_file_signals.h"
#include "qm/app/hubs/tray_signals.h"
#include "qm/app/repos/repo_background.h"

namespace qm::app {

RepoServices::RepoServices(RepoDeps deps) : deps_(std::move(deps)) {
  // The test reads deps_, because deps has been moved from by now.
  if (deps_.sleeper == nullptr)
    deps_.sleeper = &thread_sleeper_;
}

void RepoServices::tray_sync() {
  deps_.hub.tray_sync(deps_.states.find<TraySignals>());
}

void RepoServices::wake_secrets() {
  if (auto* secrets = deps_.states.find<SecretFileSignals>())
    secrets->wake();
}

Result<std::vector<RepoRecord>, CmdError> RepoServices::registry_load() {
  struct Loaded {
    std::vector<RepoRecord> records;
    bool migrated = false;
  };
  auto loaded = deps_.state.with_vault([](core::Vault& vault) -> core::DbResult<Loaded> {
    // Migration comes first, so that the records read next already show its result.
    QM_TRY_ASSIGN(const bool migrated, repo_group_migrate(vault));
    QM_TRY_ASSIGN(std::vector<RepoRecord> records, repo_records_from_items(vault));
    return Loaded{std::move(records), migrated};
  });
  if (!loaded.ok())
    return fail(std::move(loaded).error());
  if (loaded->migrated)
    deps_.notifier.notify_changed(VaultChange::kItems);
  std::set<std::string, std::less<>> hidden;
  for (const RepoRecord& r : loaded->records)
    if (r.hidden)
      hidden.insert(r.id);
  // The set is handed over even when it is empty, so a load without hidden records reaches the hub
  // too.
  deps_.hub.set_hidden(std::move(hidden));
  return std::move(loaded->records);
}

Result<void, CmdError> RepoServices::require_git() {
  auto version = deps_.hub.git_version();
  if (!version.ok())
    return CmdError{ErrorCode::kGitMissing, gitops::git_error_display(version.error())};
  return {};
}

}  // namespace qm::app
