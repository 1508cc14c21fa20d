// app/table/repo_rows.h — the repository commands: the list with this device's clone state,
// clone, fetch and pull batches, and the status refresh.
#pragma once

#include <array>

#include "qm/app/command/arg_readers.h"
#include "qm/app/command/command.h"
#include "qm/app/repos/repo_commands.h"

namespace qm::app {

using RepoServicesParam = StateParam<RepoServices, "repos">;

inline constexpr std::array kRepoRows = {
    command<"repo_list", Mode::kPool, &repo_list, RepoServicesParam>(),
    command<"repo_refresh", Mode::kPool, &repo_refresh, RepoServicesParam,
            ArgParam<"ids", arg_opt_string_list>>(),
    command<"repo_run", Mode::kPool, &repo_run, RepoServicesParam, ArgParam<"op", arg_repo_op>,
            ArgParam<"ids", arg_opt_string_list>, ArgParam<"root", arg_opt_string>>(),
};

}  // namespace qm::app
