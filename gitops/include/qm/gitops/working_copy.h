// gitops/working_copy.h — operations on one working copy: folder state, remote address, status,
// fetch, fast-forward pull, inspection, and finding working copies below a folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/result.h"
#include "qm/gitops/git_error.h"
#include "qm/gitops/git_status.h"
#include "qm/gitops/path_display.h"
#include "qm/gitops/repo_outcome.h"

namespace qm::gitops {

enum class DirState : std::uint8_t { kOk, kMissing, kNotRepo };

// "ok", "missing", "not_repo".
std::string_view dir_state_name(DirState state);

struct RepoInspect {
  std::string path;  // the folder as passed in, as display text
  bool is_repo = false;
  std::optional<std::string> remote_url;
  std::optional<std::string> branch;
};

// True when the folder holds an entry named ".git" (a folder, or a file of a linked worktree or
// submodule).
bool has_git_entry(const std::filesystem::path& folder);

// kMissing when the path is not an existing folder, kOk when it has a ".git" entry, else kNotRepo.
DirState repo_dir_state(const std::filesystem::path& folder);

// Runs "git status --porcelain=v2 --branch" in the folder and parses it.
Result<GitStatus, GitError> git_status_read(const std::filesystem::path& folder);

// Fetches all remotes (pruning, no automatic gc or maintenance): fetched, skipped (missing,
// not_repo; no git runs then) or failed with the error text.
RepoOutcome git_fetch_all(const std::filesystem::path& folder, const GitAuth& auth);

// A fetch's outcome and the working copy's status after it.
struct FetchedCopy {
  RepoOutcome outcome;
  // Absent when the folder checks refused the fetch (no git ran).
  std::optional<Result<GitStatus, GitError>> status;
};

// git_fetch_all, then what git_status_read would read once it has ended. The status is read
// beside the fetch and kept when the fetch reports no ref it updated or pruned (and nothing
// else); otherwise it is read again after the fetch.
FetchedCopy git_fetch_all_with_status(const std::filesystem::path& folder, const GitAuth& auth);

// Fast-forward-only pull. Refuses without running the pull when the working copy has
// uncommitted or conflicted changes, a detached HEAD or no upstream; classifies git's refusal
// (diverged, would overwrite); counts the new commits.
RepoOutcome git_pull_ff(const std::filesystem::path& folder, const GitAuth& auth);

// The address of remote "origin", else of the first remote; nothing when there is none or git
// fails.
std::optional<std::string> git_remote_url(const std::filesystem::path& folder);

// Whether the folder is a working copy and, when it is, its remote address and current branch.
RepoInspect repo_inspect_path(const std::filesystem::path& folder);

// Working-copy folders below the root (the root alone when it is one), depth-first, at most
// `max_depth` levels down and 20000 folders visited; links, hidden folders and dependency or
// build folders are not entered. Sorted. Never fails.
std::vector<std::filesystem::path> repo_find_all(const std::filesystem::path& root,
                                                 std::size_t max_depth);

}  // namespace qm::gitops
