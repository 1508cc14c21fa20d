// core/tests/run_program.h — runs a real program as a test peer (no shell): argument vector,
// text on its standard input, its standard output collected.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace qm::test {

struct ProgramOutput {
  int exit_code = -1;
  std::string out;
};

// True when `name` is an executable file in one of the PATH folders.
inline bool program_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  std::size_t at = 0;
  while (at <= folders.size()) {
    const std::size_t end = folders.find(':', at);
    const std::string folder = folders.substr(at, end == std::string::npos ? end : end - at);
    if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0)
      return true;
    if (end == std::string::npos)
      break;
    at = end + 1;
  }
  return false;
}

// Runs argv[0] found on PATH with `input` on stdin; nullopt when it cannot be started.
inline std::optional<ProgramOutput> run_program(const std::vector<std::string>& argv,
                                                const std::string& input) {
  int in_pipe[2];
  int out_pipe[2];
  if (::pipe2(in_pipe, O_CLOEXEC) != 0)
    return std::nullopt;
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
    ::close(in_pipe[0]);
    ::close(in_pipe[1]);
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  if (rc != 0) {
    ::close(in_pipe[1]);
    ::close(out_pipe[0]);
    return std::nullopt;
  }
  // The inputs are small, far below the pipe buffer, so writing all before reading is safe.
  (void)!::write(in_pipe[1], input.data(), input.size());
  ::close(in_pipe[1]);
  ProgramOutput result;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out_pipe[0], buffer, sizeof buffer)) > 0;)
    result.out.append(buffer, static_cast<std::size_t>(n));
  ::close(out_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Under CI a missing peer program is a failure; on a developer machine the test is skipped.
inline bool peer_required() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

}  // namespace qm::test
