/*
 * Starts a program with a merged environment and collects its standard output and exit status. The
 * pipe is drained before the child is reaped. A separate lookup tells whether a program is on
 * PATH.
 */
#include "session_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace qm::platform::testing {

ProgramRun run_program(const std::vector<std::string>& argv,
                       const std::map<std::string, std::string>& env) {
  // Keyed by name, so a value from env replaces the inherited one instead of appearing twice.
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const auto eq = entry.find('=');
    if (eq != std::string::npos)
      merged[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [k, v] : env)
    merged[k] = v;
  std::vector<std::string> env_text;
  for (const auto& [k, v] : merged)
    env_text.push_back(k + "=" + v);
  // These pointers lead into env_text, which must neither grow nor go away before the spawn.
  std::vector<char*> envp;
  for (auto& e : env_text)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& a : args)
    argp.push_back(a.data());
  argp.push_back(nullptr);

  int out[2];
  // Close-on-exec drops both pipe ends in the child; the dup2 copy on descriptor 1 does not carry
  // the flag and stays open.
  if (::pipe2(out, O_CLOEXEC) != 0)
    return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // Daemons the program starts inherit its streams; none may keep the test runner's open.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ProgramRun run;
  if (rc != 0) {
    ::close(out[0]);
    return run;
  }
  char buf[4096];
  // A child with more output than the pipe holds would block forever if waitpid came first.
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) != 0;) {
    if (n < 0)
      break;
    run.output.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  // A child ended by a signal keeps the default -1.
  if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    run.exit_status = WEXITSTATUS(status);
  return run;
}

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr)
    return false;
  std::string rest = path;
  // For "/bin::/opt" the pieces are "/bin", "" and "/opt"; the empty one is skipped.
  for (std::size_t start = 0; start <= rest.size();) {
    const std::size_t end = rest.find(':', start);
    const std::string dir = rest.substr(start, end == std::string::npos ? end : end - start);
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0)
      return true;
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return false;
}

}  // namespace qm::platform::testing
