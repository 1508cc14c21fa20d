// gitops/git_runner.h — running git without prompts, with HTTPS credentials in the child's
// environment only, a time limit and captured output.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "qm/core/result.h"
#include "qm/core/util/secret.h"
#include "qm/gitops/git_error.h"
#include "qm/gitops/git_locator.h"
#include "qm/gitops/process.h"

namespace qm::gitops {

// A credential for an HTTPS remote, lent to the runner for one call.
struct HttpsCredential {
  std::string url;  // the scope: "https://" and the host (with port), lower case
  std::string username;
  SecretString password;
};

struct GitRunOptions {
  std::chrono::seconds timeout{60};
  const HttpsCredential* credential = nullptr;
  // False adds GCM_INTERACTIVE=never.
  bool interactive = false;
  // A stop request kills the child; the run fails with kCancelled.
  std::stop_token stop;
};

// Time limits of the git operations.
inline constexpr std::chrono::seconds kGitVersionTimeout{10};
inline constexpr std::chrono::seconds kGitQueryTimeout{60};
inline constexpr std::chrono::seconds kGitFetchTimeout{300};
inline constexpr std::chrono::seconds kGitPullTimeout{300};
inline constexpr std::chrono::seconds kGitCloneTimeout{3600};

// The shell text of the credential helper that git runs for the credential's scope. It answers
// only "get", from QM_GIT_USERNAME and QM_GIT_PASSWORD, through printf so that backslashes in a
// password reach git unchanged.
extern const char* const kCredentialHelper;

// The environment of every git child: this process's environment with GIT_TERMINAL_PROMPT=0,
// GIT_OPTIONAL_LOCKS=0, LC_ALL=C, without GIT_DIR, GIT_WORK_TREE, GIT_INDEX_FILE and without
// inherited QM_GIT_* values; GCM_INTERACTIVE=never unless interactive; PATH from `git`;
// SSH_AUTH_SOCK naming the program's agent while it serves one (agent_socket_source.h).
Environment git_child_environment(const GitPath& git, bool interactive);

// The complete argument vector git is started with: the credential options (when a credential is
// given) followed by `args` unchanged.
std::vector<std::string> git_command_args(const std::vector<std::string>& args,
                                          const HttpsCredential* credential);

// What a git run that succeeded wrote, as lossy UTF-8.
struct GitOutput {
  std::string out;
  std::string err;
};

// Starts git as git_run does and leaves it running; kIo when it cannot be started.
Result<Child, GitError> git_start(const GitPath& git,
                                  const std::optional<std::filesystem::path>& cwd,
                                  const std::vector<std::string>& args,
                                  const GitRunOptions& options);

// Runs a child of git_start to its end under the options' limit and stop request, with the
// failures of git_run; on success both of its outputs.
Result<GitOutput, GitError> git_wait(Child& child, const GitRunOptions& options);

// Runs git in `cwd` (this process's folder when absent) and returns its standard output (lossy
// UTF-8). Fails with kFailed (standard error and exit code) on a non-zero exit, kTimedOut when
// it ran past the limit (it is then killed), kCancelled on a stop request, kIo when it could not
// be started or watched. Name and password of a credential travel only in the environment.
Result<std::string, GitError> git_run(const GitPath& git,
                                      const std::optional<std::filesystem::path>& cwd,
                                      const std::vector<std::string>& args,
                                      const GitRunOptions& options);

// git_find, then git_run in `cwd` with the query limit, no credential, not interactive; the
// output trimmed of white space at both ends.
Result<std::string, GitError> git_output(const std::filesystem::path& cwd,
                                         const std::vector<std::string>& args);

// The trimmed output of "git version" (10-second limit), probed on every call.
Result<std::string, GitError> git_version();

}  // namespace qm::gitops
