// gitops/git_runner.cpp — building and running git children.
#include "qm/gitops/git_runner.h"

#include "qm/core/util/text.h"
#include "qm/core/util/utf8.h"
#include "qm/gitops/agent_socket_source.h"
#include "qm/gitops/process_run.h"
#include "text.h"

namespace qm::gitops {

// The leading "!" makes git run this as a shell snippet with the operation as its argument. Only
// "get" is answered; "store" and "erase" exit quietly. The text holds variable names, so the
// password itself does not appear on the command line.
const char* const kCredentialHelper =
    "!f() { test \"$1\" = get || exit 0; "
    "printf '%s\\n' \"username=$QM_GIT_USERNAME\" \"password=$QM_GIT_PASSWORD\"; }; f";

namespace {

// A scope git would read as something other than one config key is never used; a plain-http
// scope would send the token in clear.
bool usable_scope(std::string_view url) {
  return url.starts_with("https://") && url.find('=') == std::string_view::npos &&
         !text::contains_control(url) && !text::contains_white_space(url);
}

// The caller's limit is passed in because the time-out message names it in seconds.
GitError from_run_failure(const RunFailure& f, std::chrono::seconds limit) {
  switch (f.kind) {
    case RunFailure::Kind::kTimedOut:
      return GitError::timed_out(limit);
    case RunFailure::Kind::kCancelled:
      return GitError::cancelled();
    case RunFailure::Kind::kIo:
      break;
  }
  return GitError::io(f.error.message());
}

}  // namespace

Environment git_child_environment(const GitPath& git, bool interactive) {
  Environment env = Environment::inherited();
  // Without a terminal prompt, git fails when it lacks a login instead of waiting for input nobody
  // can give.
  env.set("GIT_TERMINAL_PROMPT", "0");
  // Commands such as status then skip the optional index refresh that needs a lock, and do not
  // collide with a git the user is running.
  env.set("GIT_OPTIONAL_LOCKS", "0");
  // Keeps git's messages in English, which the "fatal:" and "error:" tests in git_error.cpp depend
  // on.
  env.set("LC_ALL", "C");
  // Inherited repository variables would override the working folder given to the child, and an
  // inherited login must not reach a run that has no credential.
  for (const char* name :
       {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "QM_GIT_USERNAME", "QM_GIT_PASSWORD"})
    env.unset(name);
  if (!interactive)
    env.set("GCM_INTERACTIVE", "never");
  // When absent, the inherited PATH stays in force.
  if (git.path_env)
    env.set("PATH", *git.path_env);
  // Our agent replaces an inherited one while it runs; otherwise the user's own stays.
  if (const auto socket = agent_socket_for_children())
    env.set("SSH_AUTH_SOCK", socket->string());
  return env;
}

// Places the credential options ahead of the subcommand, where git expects "-c". An unusable scope
// adds nothing, and the command runs without our helper.
std::vector<std::string> git_command_args(const std::vector<std::string>& args,
                                          const HttpsCredential* credential) {
  std::vector<std::string> out;
  if (credential != nullptr && usable_scope(credential->url)) {
    const std::string key = "credential." + credential->url + ".helper";
    // The first, empty value clears the helpers configured so far for this address, so git asks
    // only the one added by the second option.
    out = {"-c", key + "=", "-c", key + "=" + kCredentialHelper};
  }
  out.insert(out.end(), args.begin(), args.end());
  return out;
}

// Only starts the child; the caller must follow with git_wait, as git_run does, to get output and
// exit status.
Result<Child, GitError> git_start(const GitPath& git,
                                  const std::optional<std::filesystem::path>& cwd,
                                  const std::vector<std::string>& args,
                                  const GitRunOptions& options) {
  SpawnRequest request;
  request.program = git.program;
  request.args = git_command_args(args, options.credential);
  request.env = git_child_environment(git, options.interactive);
  // Must use the same test as git_command_args, so the login is in the environment only when the
  // helper is on the command line. It is set after git_child_environment, which removes both
  // variables.
  if (options.credential != nullptr && usable_scope(options.credential->url)) {
    request.env.set("QM_GIT_USERNAME", options.credential->username);
    request.env.set("QM_GIT_PASSWORD", options.credential->password.view());
  }
  request.cwd = cwd;
  auto child = Child::spawn(std::move(request));
  if (!child)
    return GitError::io(child.error().message());
  return std::move(child).value();
}

// A run that ended with a failing status becomes kFailed with its standard error and code; a run
// that did not end normally goes through from_run_failure. Output bytes that are not UTF-8 are
// replaced rather than rejected.
Result<GitOutput, GitError> git_wait(Child& child, const GitRunOptions& options) {
  RunLimits limits;
  limits.timeout = options.timeout;
  limits.stop = options.stop;
  auto ran = run_to_end(child, limits);
  if (!ran)
    return from_run_failure(ran.error(), options.timeout);
  if (ran->status.success())
    return GitOutput{lossy_utf8(ran->out), lossy_utf8(ran->err)};
  return GitError::failed(lossy_utf8(ran->err), ran->status.code);
}

Result<std::string, GitError> git_run(const GitPath& git,
                                      const std::optional<std::filesystem::path>& cwd,
                                      const std::vector<std::string>& args,
                                      const GitRunOptions& options) {
  QM_TRY_ASSIGN(Child child, git_start(git, cwd, args, options));
  QM_TRY_ASSIGN(GitOutput output, git_wait(child, options));
  // Standard error of a successful run is dropped here; callers that need it use git_start and
  // git_wait.
  return std::move(output.out);
}

// For short queries whose answer is a single value. Outer white space is trimmed, so output where
// leading blanks or final line breaks matter should go through git_run.
Result<std::string, GitError> git_output(const std::filesystem::path& cwd,
                                         const std::vector<std::string>& args) {
  QM_TRY_ASSIGN(GitPath git, git_find());
  GitRunOptions options;
  options.timeout = kGitQueryTimeout;
  QM_TRY_ASSIGN(std::string out, git_run(git, cwd, args, options));
  return std::string(trim_white_space(out));
}

Result<std::string, GitError> git_version() {
  QM_TRY_ASSIGN(GitPath git, git_find());
  GitRunOptions options;
  options.timeout = kGitVersionTimeout;
  // Needs no repository, so no working folder is given.
  QM_TRY_ASSIGN(std::string out, git_run(git, std::nullopt, {"version"}, options));
  return std::string(trim_white_space(out));
}

}  // namespace qm::gitops
