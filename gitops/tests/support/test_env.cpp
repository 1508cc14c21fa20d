// Test support implementation.
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "qm/gitops/process_run.h"

namespace qm::gitops::testing {

namespace fs = std::filesystem;

namespace {

// A function-local static, so it is built on first use whatever order static initialisers run in;
// it stays an empty path until SetUp fills it.
fs::path& home_slot() {
  static fs::path home;
  return home;
}

// Every git child of the tests (ours and the runner's) sees only this configuration.
class IsolatedGitEnvironment : public ::testing::Environment {
 public:
  // Changes the process's own environment, which run_git passes on and std::system hands down. The
  // fixed identity lets commits work on a machine without one, and "main" is the branch name tests
  // rely on.
  void SetUp() override {
    home_slot() = qm::test::make_temp_dir("gitops-home");
    const fs::path config = home_slot() / "gitconfig";
    write_file(config,
               "[user]\n\tname = Test\n\temail = test@example.invalid\n"
               "[init]\n\tdefaultBranch = main\n"
               "[protocol \"file\"]\n\tallow = always\n"
               "[advice]\n\tdetachedHead = false\n");
    ::setenv("HOME", home_slot().c_str(), 1);
    ::setenv("GIT_CONFIG_GLOBAL", config.c_str(), 1);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    ::setenv("XDG_CONFIG_HOME", (home_slot() / ".config").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(home_slot(), ec);
  }
};

// Initialising this pointer registers the environment during static initialisation, before main.
// GoogleTest takes ownership, so nothing here deletes it.
const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new IsolatedGitEnvironment);

RunOutput run_git(const fs::path& dir, std::vector<std::string> args) {
  SpawnRequest req;
  req.program = "/usr/bin/git";
  req.args = std::move(args);
  req.env = Environment::inherited();
  req.env.set("LC_ALL", "C");
  if (!dir.empty())
    req.cwd = dir;
  RunLimits limits;
  limits.timeout = std::chrono::seconds(60);
  auto r = run_program(std::move(req), limits);
  // A failed start still yields a RunOutput, with "spawn failed" as the error text that git()
  // prints.
  if (!r)
    return RunOutput{ExitStatus{std::nullopt, std::nullopt}, "", "spawn failed"};
  return std::move(r).value();
}

}  // namespace

fs::path test_home() {
  return home_slot();
}

std::string git(const fs::path& dir, std::vector<std::string> args) {
  std::string shown;
  // Built before args is moved into run_git, because the failure message needs it afterwards.
  for (const auto& a : args)
    shown += " " + a;
  RunOutput out = run_git(dir, std::move(args));
  // EXPECT, as ASSERT cannot be used in a function returning a value; the test goes on after a
  // failure.
  EXPECT_TRUE(out.status.success()) << "git" << shown << ": " << out.err;
  return out.out;
}

bool git_ok(const fs::path& dir, std::vector<std::string> args) {
  return run_git(dir, std::move(args)).status.success();
}

bool shell_ok(const std::string& command_line) {
  return std::system((command_line + " >/dev/null 2>&1").c_str()) == 0;
}

// The content must differ from what is committed, since git refuses an empty commit and the test
// then fails.
void RemoteRepo::push_commit(std::string_view file, std::string_view content) {
  write_file(work / file, content);
  git(work, {"add", "--", std::string(file)});
  git(work, {"commit", "-q", "-m", "change " + std::string(file)});
  git(work, {"push", "-q", "origin", "HEAD"});
}

RemoteRepo make_remote(const fs::path& base, std::string_view name) {
  RemoteRepo r;
  r.bare = base / (std::string(name) + ".git");
  r.work = base / (std::string(name) + "-author");
  git({}, {"init", "-q", "--bare", r.bare.string()});
  // The clone is of an empty repository; the push_commit below creates its first branch on the
  // remote.
  git({}, {"clone", "-q", r.url(), r.work.string()});
  r.push_commit("README", "first\n");
  return r;
}

}  // namespace qm::gitops::testing
