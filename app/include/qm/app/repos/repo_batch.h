// app/repos/repo_batch.h — clone, fetch and pull over a list of repositories as one batch on a
// bounded pool of workers, keeping each repository's state in the hub and reporting progress
// ("repo-progress", "repo-batch", then "repos-changed"); and the status refresh.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qm/app/repos/repo_services.h"
#include "qm/app/repos/repo_state.h"
#include "qm/gitops/git_runner.h"

namespace qm::app {

// One repository a batch runs git on.
struct BatchJob {
  std::string id;
  std::string url;
  std::filesystem::path target;  // clone: the clone target; fetch, pull: the local path
  std::optional<gitops::HttpsCredential> credential;
};

// A repository the preparation settled without git.
struct DecidedOutcome {
  std::string id;
  RepoOutcome outcome;
};

struct BatchPlan {
  std::vector<BatchJob> jobs;
  std::vector<DecidedOutcome> decided;
};

// What git found in a working copy after an operation.
struct StatusProbe {
  DirState state = DirState::kMissing;
  std::optional<GitStatus> status;
  std::optional<std::string> error;
};

// Prepares the batch under one hold of the vault mutex: fetch and pull need a local path
// ("本机还没有 clone", and a stored path that is not absolute counts as missing); clone needs a
// target ("仓库名称无法用作目录名") and a remote ("没有远程地址"). Each job gets the HTTPS
// credential of its record when there is one.
Result<BatchPlan, CmdError> repo_batch_plan(AppState& state, const std::vector<RepoRecord>& records,
                                            Op op, const std::filesystem::path& root);

// Runs the batch on max(repo_concurrency, 1) workers (at most one per job) and answers its
// summary; every problem of one repository is its outcome. A background batch skips busy
// repositories at once, stops taking new ones when a user's batch starts, runs git without
// interaction and keeps the last clone or pull result over its own successes.
BatchSummary repo_batch_run(RepoServices& repos, Op op, std::vector<BatchJob> jobs,
                            std::vector<DecidedOutcome> decided, bool background);

// The last_op rule: a successful background outcome does not replace the last clone or pull.
void repo_record_last_op(RepoState& state, Op op, const RepoOutcome& outcome, bool background,
                         std::int64_t now);

StatusProbe repo_probe_status(const std::filesystem::path& folder);

// Probes every record with a local path on at most 8 threads and stores state, status, error
// and checked_at (running markers and last_op stay); then "repos-changed" and the tray.
void repo_status_refresh(RepoServices& repos, const std::vector<RepoRecord>& records);

}  // namespace qm::app
