// Test support: isolated HOME and git configuration per test process, temporary folders, a git
// helper for building fixture repositories; missing peer programs follow QM_REQUIRE_PROGRAM.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "qm/testing/files.h"
#include "qm/testing/program_run.h"
#include "qm/testing/temp_dir.h"

namespace qm::gitops::testing {

// A fresh folder below the system's temporary folder, removed with everything in it.
using qm::test::TempDir;

// The HOME of this test process (set up before the first test runs).
std::filesystem::path test_home();

// Runs the real git in `dir` (or no folder when empty) and returns its standard output; fails
// the current test when git fails.
std::string git(const std::filesystem::path& dir, std::vector<std::string> args);
// Runs git and returns whether it succeeded, ignoring its output.
bool git_ok(const std::filesystem::path& dir, std::vector<std::string> args);
// Runs a fixture's own shell command line (key and certificate making) with its output
// discarded; whether it succeeded.
bool shell_ok(const std::string& command_line);

using qm::test::read_file;
using qm::test::write_file;

// A bare repository with one commit on "main", and a helper clone of it that can push more.
struct RemoteRepo {
  std::filesystem::path bare;
  std::filesystem::path work;  // a clone used to create new commits on the remote
  std::string url() const { return "file://" + bare.string(); }
  // Commits one file change in `work` and pushes it.
  void push_commit(std::string_view file, std::string_view content);
};
RemoteRepo make_remote(const std::filesystem::path& base, std::string_view name);

}  // namespace qm::gitops::testing
