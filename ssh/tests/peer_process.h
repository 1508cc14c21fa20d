// Running real OpenSSH and OpenSSL programs from tests, and temporary folders for their files.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qm/testing/temp_dir.h"

namespace qm::ssh::testing {

extern "C" char** environ;

struct PeerResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::filesystem::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// A fresh folder under the system's temporary folder, removed with everything in it.
using qm::test::TempDir;

// Runs argv (looked up on PATH) with extra environment entries "NAME=value" and the given
// standard input, and collects its output.
inline PeerResult run_peer(const std::vector<std::string>& argv,
                           const std::vector<std::string>& extra_env = {},
                           std::string_view input = {}) {
  TempDir io;
  const auto in_path = io / "in", out_path = io / "out", err_path = io / "err";
  write_file(in_path, input);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e)
    env_store.emplace_back(*e);
  for (const auto& e : extra_env)
    env_store.push_back(e);
  std::vector<char*> envp, args;
  for (auto& e : env_store)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_store = argv;
  for (auto& a : argv_store)
    args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  PeerResult r;
  if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data()) == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&fa);
  r.out = read_file(out_path);
  r.err = read_file(err_path);
  return r;
}

// True when the program is on PATH. Under CI=true a missing peer fails the test instead of
// letting it be skipped.
inline bool have_peer(const std::string& program) {
  const bool found = run_peer({"sh", "-c", "command -v " + program}).exit_code == 0;
  if (!found) {
    const char* ci = std::getenv("CI");
    if (ci && std::string_view(ci) == "true")
      ADD_FAILURE() << "peer program missing: " << program;
  }
  return found;
}

#define QM_REQUIRE_PEER(program)                           \
  do {                                                     \
    if (!::qm::ssh::testing::have_peer(program))           \
      GTEST_SKIP() << "peer program missing: " << program; \
  } while (0)

}  // namespace qm::ssh::testing
