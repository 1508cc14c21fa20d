// gitops/clone.cpp — the clone of one repository.
#include "qm/gitops/clone.h"

#include "qm/gitops/host_key.h"
#include "qm/gitops/remote_address.h"
#include "qm/gitops/working_copy.h"

namespace qm::gitops {

namespace fs = std::filesystem;

namespace {

// Clones one repository into an absolute target path and reports the result as a RepoOutcome. The
// target is classified first: a clone of the same remote counts as linked, anything else in the
// way is skipped, and only a free path goes on to git. A first attempt that fails on an unverified
// host key can be repeated once, after the prompt agrees.
enum class Target { kFree, kLinked, kOccupied };

Target inspect_target(std::string_view url, const fs::path& target) {
  std::error_code ec;
  // symlink_status looks at a link itself, so a link to an empty folder ends as kOccupied rather
  // than kFree.
  const fs::file_status st = fs::symlink_status(target, ec);
  if (ec || !fs::exists(st))
    return Target::kFree;
  if (fs::is_directory(st)) {
    fs::directory_iterator it(target, ec);
    // A folder that cannot be listed sets ec and is not taken for empty.
    if (!ec && it == fs::directory_iterator())
      return Target::kFree;
    if (has_git_entry(target)) {
      auto remote = git_remote_url(target);
      if (remote && remote_url_same(*remote, url))
        return Target::kLinked;
    }
  }
  return Target::kOccupied;
}

Result<std::string, GitError> run_clone(const GitPath& git, std::string_view url,
                                        const fs::path& target, const GitAuth& auth) {
  GitRunOptions options;
  options.timeout = kGitCloneTimeout;
  options.credential = auth.credential;
  options.interactive = auth.interactive;
  options.stop = auth.stop;
  // The "--" ends git's options, so an address starting with "-" is not read as one.
  return git_run(git, std::nullopt, {"clone", "--", std::string(url), target.string()}, options);
}

}  // namespace

RepoOutcome repo_clone(std::string_view url, const fs::path& target, const GitAuth& auth,
                       HostKeyPrompt* prompt) {
  if (!target.is_absolute()) {
    return RepoOutcome::failed("目标路径必须是绝对路径：" + path_display(target));
  }
  switch (inspect_target(url, target)) {
    case Target::kLinked:
      return RepoOutcome::linked();
    case Target::kOccupied:
      return RepoOutcome::skipped(SkipReason::kTargetNotEmpty,
                                  "目标目录非空：" + path_display(target));
    case Target::kFree:
      break;
  }
  std::error_code ec;
  if (target.has_parent_path() && !fs::exists(target.parent_path(), ec)) {
    fs::create_directories(target.parent_path(), ec);
    if (ec) {
      return RepoOutcome::failed("无法创建目录 " + path_display(target.parent_path()) + "：" +
                                 ec.message());
    }
  }
  auto git = git_find();
  if (!git)
    return repo_outcome_failed(git.error());

  auto first = run_clone(*git, url, target, auth);
  if (first)
    return RepoOutcome::cloned();
  // Asking needs all three: an interactive run, a prompt and a host key error. Other failures are
  // final.
  if (!auth.interactive || prompt == nullptr || !host_key_unverified(first.error())) {
    return repo_outcome_failed(first.error());
  }
  auto answer = prompt->ask(url);
  // The answer holds either a failure text or the yes/no decision.
  if (const auto* text = std::get_if<std::string>(&answer))
    return RepoOutcome::failed(*text);
  if (!std::get<bool>(answer)) {
    return RepoOutcome::failed(
        "已取消 Clone：没有信任这台服务器的 SSH 主机密钥，known_hosts 未修改");
  }
  auto second = run_clone(*git, url, target, auth);
  if (second)
    return RepoOutcome::cloned();
  return repo_outcome_failed(second.error());
}

}  // namespace qm::gitops
