// qm/testing/program_run.h — real programs as test peers: finding them, running them to
// completion with their output collected, and the rule for a peer that is missing.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "qm/testing/files.h"
#include "qm/testing/temp_dir.h"

extern "C" char** environ;

namespace qm::test {

struct ProgramRun {
  // The exit status; 128 + the signal when it was killed; -1 when it could not be started.
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Whether the program can be run: a name is looked up in the PATH folders, a text holding '/'
// is taken as the path itself.
inline bool program_on_path(std::string_view program) {
  if (program.find('/') != std::string_view::npos)
    return ::access(std::string(program).c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  const std::string_view folders = path != nullptr ? path : "";
  for (std::size_t at = 0; at <= folders.size();) {
    std::size_t end = folders.find(':', at);
    if (end == std::string_view::npos)
      end = folders.size();
    const std::string_view folder = folders.substr(at, end - at);
    if (!folder.empty() &&
        ::access((std::string(folder) + "/" + std::string(program)).c_str(), X_OK) == 0)
      return true;
    at = end + 1;
  }
  return false;
}

// The environment of this process with `extra` ("NAME=value") added, an entry of `extra`
// replacing an inherited one of the same name.
inline std::vector<std::string> merged_environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  const auto replaced = [&](std::string_view entry) {
    const std::string_view name = entry.substr(0, entry.find('='));
    for (const std::string& e : extra)
      if (std::string_view(e).substr(0, e.find('=')) == name)
        return true;
    return false;
  };
  for (char** e = environ; *e != nullptr; ++e)
    if (!replaced(*e))
      env.emplace_back(*e);
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// Runs argv[0] (looked up on PATH) to completion, without a shell, with `extra_env` added to
// the environment and `input` on its standard input. The streams are files, not pipes, so that
// a daemon the program leaves behind cannot hold the test up.
inline ProgramRun run_program(const std::vector<std::string>& argv,
                              const std::vector<std::string>& extra_env = {},
                              std::string_view input = {}) {
  TempDir io("run");
  const auto in_path = io / "in", out_path = io / "out", err_path = io / "err";
  std::ofstream(in_path, std::ios::binary) << input;
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&files, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> env = merged_environment(extra_env);
  std::vector<std::string> args = argv;
  std::vector<char*> envp, argp;
  for (std::string& e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  for (std::string& a : args)
    argp.push_back(a.data());
  argp.push_back(nullptr);
  ProgramRun run;
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argp[0], &files, nullptr, argp.data(), envp.data()) == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&files);
  run.out = read_file(out_path);
  run.err = read_file(err_path);
  return run;
}

// Whether every peer program must be present: under CI a missing one fails the test, elsewhere
// it is skipped.
inline bool peers_required() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0' && std::string_view(ci) != "false" &&
         std::string_view(ci) != "0";
}

}  // namespace qm::test

// Skips the test when the program is missing, or fails it where peers are required.
#define QM_REQUIRE_PROGRAM(program)                          \
  do {                                                       \
    if (!::qm::test::program_on_path(program)) {             \
      if (::qm::test::peers_required())                      \
        FAIL() << "missing peer program: " << (program);     \
      GTEST_SKIP() << "missing peer program: " << (program); \
    }                                                        \
  } while (0)
