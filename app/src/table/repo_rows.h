// app/table/repo_rows.h — the repository commands: the list with this device's clone state,
// clone, fetch and pull batches, the status refresh, the import and the discovery of
// repositories, this device's clone settings and opening a clone.
#pragma once

#include <array>

#include "qm/app/command/arg_readers.h"
#include "qm/app/command/command.h"
#include "qm/app/records/record_arg_readers.h"
#include "qm/app/repos/repo_commands.h"
#include "qm/app/repos/repo_discovery.h"
#include "qm/app/repos/repo_import.h"
#include "qm/app/repos/repo_local.h"
#include "qm/app/repos/repo_vocabulary.h"
#include "qm/platform/spawner.h"

namespace qm::app {

using RepoServicesParam = StateParam<RepoServices, "repos">;

// Ties the repository commands to their bodies, all of which work through one shared
// `RepoServices` object. Batch work goes through the single `repo_run` command, whose `op` picks
// the operation, so a new operation extends the `Op` enum and needs no row here. Every row is
// `kPool` except `repo_group_set_dir`, which runs as a task.
inline constexpr std::array kRepoRows = {
    command<"repo_list", Mode::kPool, &repo_list, RepoServicesParam>(),
    command<"repo_refresh", Mode::kPool, &repo_refresh, RepoServicesParam,
            ArgParam<"ids", arg_opt_string_list>>(),
    command<"repo_run", Mode::kPool, &repo_run, RepoServicesParam, ArgParam<"op", arg_enum<Op>>,
            ArgParam<"ids", arg_opt_string_list>, ArgParam<"root", arg_opt_string>>(),
    command<"repo_import", Mode::kPool, &repo_import, RepoServicesParam,
            ArgParam<"entries", arg_import_entries>>(),
    command<"repo_scan", Mode::kPool, &repo_scan, RepoServicesParam,
            ArgParam<"root", arg_string>>(),
    command<"repo_inspect", Mode::kPool, &repo_inspect, RepoServicesParam,
            ArgParam<"path", arg_string>>(),
    command<"repo_remote_list", Mode::kPool, &repo_remote_list, RepoServicesParam,
            ArgParam<"credentialId", arg_string>>(),
    command<"repo_set_local", Mode::kPool, &repo_set_local, RepoServicesParam,
            ArgParam<"id", arg_string>, ArgParam<"localPath", arg_opt_string>,
            ArgParam<"autoPull", arg_opt_bool>, ArgParam<"hidden", arg_opt_bool>>(),
    command<"repo_group_set_dir", Mode::kTask, &repo_group_set_dir, RepoServicesParam,
            ArgParam<"id", arg_string>, ArgParam<"dir", arg_opt_string>>(),
    command<"repo_pick_folder", Mode::kPool, &repo_pick_folder, RepoServicesParam,
            ArgParam<"title", arg_opt_string>, ArgParam<"start", arg_opt_string>>(),
    command<"repo_open", Mode::kPool, &repo_open, RepoServicesParam, AppParam,
            StateParam<platform::Spawner, "spawner">, ArgParam<"id", arg_string>,
            ArgParam<"target", arg_enum<Target>>>(),
};

}  // namespace qm::app
