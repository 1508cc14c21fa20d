// gitops/working_copy.cpp — fetch, pull, status and the working-copy finder.
#include "qm/gitops/working_copy.h"

#include <algorithm>
#include <array>
#include <limits>

#include "qm/core/util/text.h"
#include "qm/gitops/process_run.h"
#include "text.h"

namespace qm::gitops {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxFoldersVisited = 20000;
constexpr std::array<std::string_view, 9> kFinderSkippedFolders = {
    "build",        "target", "vendor", "Library",    "AppData",
    "node_modules", "dist",   "Pods",   "DerivedData"};

bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// The folder checks shared by fetch and pull; nothing when git may run.
std::optional<RepoOutcome> folder_refusal(const fs::path& folder) {
  switch (repo_dir_state(folder)) {
    case DirState::kMissing:
      return RepoOutcome::skipped(SkipReason::kMissing, "本地路径不存在：" + path_display(folder));
    case DirState::kNotRepo:
      return RepoOutcome::skipped(SkipReason::kNotRepo, "不是 git 仓库：" + path_display(folder));
    case DirState::kOk:
      break;
  }
  return std::nullopt;
}

GitRunOptions options_for(const GitAuth& auth, std::chrono::seconds timeout) {
  GitRunOptions o;
  o.timeout = timeout;
  o.credential = auth.credential;
  o.interactive = auth.interactive;
  o.stop = auth.stop;
  return o;
}

GitRunOptions status_options() {
  GitRunOptions o;
  o.timeout = kGitQueryTimeout;
  return o;
}

Result<Child, GitError> status_start(const GitPath& git, const fs::path& folder) {
  return git_start(git, folder, {"status", "--porcelain=v2", "--branch"}, status_options());
}

Result<GitStatus, GitError> status_finish(Child& child) {
  QM_TRY_ASSIGN(GitOutput output, git_wait(child, status_options()));
  return porcelain_v2_parse(output.out);
}

// No automatic gc or maintenance: a fetch batch must not start long work in every copy.
Result<GitOutput, GitError> fetch_run(const GitPath& git, const fs::path& folder,
                                      const GitAuth& auth) {
  const GitRunOptions options = options_for(auth, kGitFetchTimeout);
  QM_TRY_ASSIGN(Child child, git_start(git, folder,
                                       {"-c", "gc.auto=0", "-c", "maintenance.auto=false", "fetch",
                                        "--all", "--prune"},
                                       options));
  return git_wait(child, options);
}

std::optional<RepoOutcome> local_change_refusal(const GitStatus& s) {
  if (s.conflicted + s.staged + s.modified == 0)
    return std::nullopt;
  if (s.conflicted != 0) {
    return RepoOutcome::skipped(SkipReason::kDirty,
                                "有 " + std::to_string(s.conflicted) + " 个文件处于冲突状态");
  }
  return RepoOutcome::skipped(SkipReason::kDirty,
                              "有 " + std::to_string(s.staged + s.modified) + " 个文件未提交");
}

RepoOutcome classify_pull_failure(const GitError& e) {
  if (e.kind() == GitError::Kind::kFailed) {
    const std::string lower = ascii_lower(e.stderr_text());
    if (lower.find("not possible to fast-forward") != std::string::npos ||
        lower.find("diverging branches") != std::string::npos) {
      return RepoOutcome::skipped(SkipReason::kDiverged, "本地和远程各有新提交，无法快进");
    }
    if (e.stderr_text().find("would be overwritten") != std::string::npos) {
      return RepoOutcome::skipped(SkipReason::kDirty, "拉取会覆盖本地未提交的文件");
    }
  }
  return repo_outcome_failed(e);
}

std::uint32_t count_new_commits(const fs::path& folder, const std::optional<std::string>& old_oid,
                                const std::string& new_head) {
  const std::string range = old_oid ? *old_oid + ".." + new_head : new_head;
  auto out = git_output(folder, {"rev-list", "--count", range});
  unsigned long long n = 0;
  if (!out || !text::parse_unsigned(*out, std::numeric_limits<std::uint32_t>::max(), n))
    return 0;
  return static_cast<std::uint32_t>(n);
}

bool enterable_name(const std::string& name) {
  if (name.empty() || name.front() == '.')
    return false;
  return std::find(kFinderSkippedFolders.begin(), kFinderSkippedFolders.end(), name) ==
         kFinderSkippedFolders.end();
}

// Real subfolders (no links) whose names pass the filter, sorted.
std::vector<fs::path> subfolders(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec)
    return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec)
      break;
    std::error_code sec;
    const fs::file_status st = it->symlink_status(sec);
    if (sec || !fs::is_directory(st))
      continue;
    if (enterable_name(it->path().filename().string()))
      out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

std::string_view dir_state_name(DirState state) {
  switch (state) {
    case DirState::kOk:
      return "ok";
    case DirState::kMissing:
      return "missing";
    case DirState::kNotRepo:
      return "not_repo";
  }
  return {};
}

bool has_git_entry(const fs::path& folder) {
  std::error_code ec;
  return fs::exists(folder / ".git", ec);
}

DirState repo_dir_state(const fs::path& folder) {
  if (!is_folder(folder))
    return DirState::kMissing;
  return has_git_entry(folder) ? DirState::kOk : DirState::kNotRepo;
}

Result<GitStatus, GitError> git_status_read(const fs::path& folder) {
  QM_TRY_ASSIGN(GitPath git, git_find());
  QM_TRY_ASSIGN(Child child, status_start(git, folder));
  return status_finish(child);
}

RepoOutcome git_fetch_all(const fs::path& folder, const GitAuth& auth) {
  if (auto refusal = folder_refusal(folder))
    return *refusal;
  auto git = git_find();
  if (!git)
    return repo_outcome_failed(git.error());
  auto fetched = fetch_run(*git, folder, auth);
  if (!fetched)
    return repo_outcome_failed(fetched.error());
  return RepoOutcome::fetched();
}

FetchedCopy git_fetch_all_with_status(const fs::path& folder, const GitAuth& auth) {
  if (auto refusal = folder_refusal(folder))
    return {*refusal, std::nullopt};
  auto git = git_find();
  if (!git)
    return {repo_outcome_failed(git.error()), Result<GitStatus, GitError>(git.error())};
  std::optional<Child> beside;
  if (auto started = status_start(*git, folder))
    beside.emplace(std::move(started).value());
  auto fetched = fetch_run(*git, folder, auth);
  FetchedCopy copy{fetched ? RepoOutcome::fetched() : repo_outcome_failed(fetched.error()),
                   std::nullopt};
  // git names every ref a fetch updates or prunes on standard error: a fetch that wrote nothing
  // there moved no ref, so the read beside it saw what a read now would see.
  if (beside && fetched && fetched->err.empty()) {
    copy.status = status_finish(*beside);
  } else {
    beside.reset();
    copy.status = git_status_read(folder);
  }
  return copy;
}

RepoOutcome git_pull_ff(const fs::path& folder, const GitAuth& auth) {
  if (auto refusal = folder_refusal(folder))
    return *refusal;
  auto git = git_find();
  if (!git)
    return repo_outcome_failed(git.error());
  auto status = git_status_read(folder);
  if (!status)
    return repo_outcome_failed(status.error());
  if (auto refusal = local_change_refusal(*status))
    return *refusal;
  if (!status->branch) {
    return RepoOutcome::skipped(SkipReason::kDetached, "不在任何分支上（游离 HEAD）");
  }
  if (!status->upstream) {
    return RepoOutcome::skipped(SkipReason::kNoUpstream,
                                "分支 " + *status->branch + " 没有设置上游分支");
  }
  auto pulled = git_run(*git, folder, {"pull", "--ff-only", "--no-rebase"},
                        options_for(auth, kGitPullTimeout));
  if (!pulled)
    return classify_pull_failure(pulled.error());
  auto head = git_output(folder, {"rev-parse", "HEAD"});
  if (!head || (status->oid && *status->oid == *head))
    return RepoOutcome::up_to_date();
  return RepoOutcome::updated(count_new_commits(folder, status->oid, *head));
}

std::optional<std::string> git_remote_url(const fs::path& folder) {
  auto origin = git_output(folder, {"config", "--get", "remote.origin.url"});
  if (origin) {
    if (origin->empty())
      return std::nullopt;
    return *origin;
  }
  auto remotes = git_output(folder, {"remote"});
  if (!remotes || remotes->empty())
    return std::nullopt;
  const std::string first(text::lines(*remotes).front());
  auto url = git_output(folder, {"remote", "get-url", first});
  if (!url)
    return std::nullopt;
  return *url;
}

RepoInspect repo_inspect_path(const fs::path& folder) {
  RepoInspect r;
  r.path = path_display(folder);
  r.is_repo = is_folder(folder) && has_git_entry(folder);
  if (!r.is_repo)
    return r;
  r.remote_url = git_remote_url(folder);
  auto branch = git_output(folder, {"branch", "--show-current"});
  if (branch && !branch->empty())
    r.branch = *branch;
  return r;
}

std::vector<fs::path> repo_find_all(const fs::path& root, std::size_t max_depth) {
  if (has_git_entry(root))
    return {root};
  std::vector<fs::path> found;
  std::vector<std::pair<fs::path, std::size_t>> stack{{root, 0}};
  std::size_t visited = 0;
  while (!stack.empty()) {
    auto [folder, depth] = std::move(stack.back());
    stack.pop_back();
    if (++visited > kMaxFoldersVisited)
      break;
    if (depth >= max_depth)
      continue;
    std::vector<fs::path> children = subfolders(folder);
    // Pushed in reverse so that they are taken in sorted order.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      if (has_git_entry(*it)) {
        found.push_back(*it);
      } else {
        stack.emplace_back(*it, depth + 1);
      }
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace qm::gitops
