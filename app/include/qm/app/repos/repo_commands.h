// app/repos/repo_commands.h — the repository commands of the list, the batches and the status
// refresh.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qm/app/command/cmd_error.h"
#include "qm/app/command/result_writer.h"
#include "qm/app/repos/repo_services.h"
#include "qm/app/repos/repo_state.h"
#include "qm/app/repos/repo_views.h"
#include "qm/core/result.h"

namespace qm::app {

// `repo_list`: every repository with this device's clone state, the groups with their clone
// folders, git's version (or why git cannot be used), the last fetch, the root, the home
// folder and the running batch. Drops the hub's states of repositories that are gone, unless
// an operation still runs on them.
Result<RepoList, CmdError> repo_list(RepoServices& repos);

// `repo_run`: requires git; a given root (blank: none) must be absolute once "~" is expanded
// and is saved as repo_root first; then clone, pull or fetch runs over the repositories the ids
// name (hidden ones too) or, without ids, over those the operation applies to, as one batch
// started by the user.
Result<BatchSummary, CmdError> repo_run(RepoServices& repos, Op op,
                                        std::optional<std::vector<std::string>> ids,
                                        std::optional<std::string> root);

// `repo_refresh`: requires git; reads the working-copy status of the repositories the ids name
// (without ids: all, hidden ones too) and wakes the secret-file thread.
Result<Nothing, CmdError> repo_refresh(RepoServices& repos,
                                       std::optional<std::vector<std::string>> ids);

}  // namespace qm::app
