// The program finder over fake programs in a temporary home folder; nothing is ever run.
#include "qm/quota/program_finder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/fakes.h"

namespace qm::quota {
namespace {

using testing::FakeClock;
using testing::TempHome;

namespace fs = std::filesystem;

class ProgramFinderTest : public ::testing::Test {
 protected:
  ProgramFinderTest() : env_(home_.env()), clock_(1'800'000'000'000) {}

  // A fake program that would leave a marker file if it were ever run.
  fs::path program(const fs::path& relative, bool executable = true) {
    const auto path = home_.write(relative, "#!/bin/sh\ntouch \"$HOME/ran\"\n");
    ::chmod(path.c_str(), executable ? 0755 : 0644);
    return path;
  }

  // Searches in these tests go through this helper, so each one also checks that no marker file
  // appeared. The check is an EXPECT rather than an ASSERT, since the function has to return the
  // state.
  QuotaSourceState find(LocalSource source) {
    auto state = find_tool_cli(source, env_, clock_);
    EXPECT_FALSE(fs::exists(home_.path() / "ran"));
    return state;
  }

  // home_ has to stay declared before env_: members are built in declaration order, and the
  // constructor fills env_ from home_.env().
  TempHome home_;
  MapEnvironment env_;
  FakeClock clock_;
};

TEST_F(ProgramFinderTest, CandidateFoldersInOrder) {
  // The empty entry between the two colons must add no folder, so this value yields just /a and
  // /b.
  env_.set("PATH", "/a::/b");
  env_.set("APPDATA", "/appdata");
  env_.set("KIMI_CODE_HOME", "/kimi");
  // The version folder is made on disk because its name cannot be known beforehand. The test
  // creates none of the other expected folders, yet they are still listed.
  fs::create_directories(home_.path() / ".nvm/versions/node/v20/bin");
  const auto folders = tool_candidate_folders(LocalSource::kKimiCode, env_);
  const fs::path h = home_.path();
  // Comparing the whole vector makes the order part of the contract, and the order decides which
  // of several installed copies wins: PATH entries, then folders under the home, then those from
  // KIMI_CODE_HOME and APPDATA, then the node versions.
  EXPECT_EQ(folders, (std::vector<fs::path>{"/a", "/b", h / ".local/bin", h / ".npm-global/bin",
                                            h / ".bun/bin", h / ".volta/bin", h / ".claude/local",
                                            h / ".kimi-code/bin", "/kimi/bin", "/appdata/npm",
                                            h / ".nvm/versions/node/v20/bin"}));
  // Without PATH the list starts directly with the home folders, not with an empty path.
  env_.unset("PATH");
  EXPECT_EQ(tool_candidate_folders(LocalSource::kCodex, env_).front(), h / ".local/bin");
}

TEST_F(ProgramFinderTest, FindsTheFirstExecutableProgram) {
  env_.set("PATH", (home_.path() / "p1").string() + ":" + (home_.path() / "p2").string());
  // p1 comes first on PATH, but its file has mode 0644, so the search must move on to p2. The copy
  // in .local/bin loses because PATH folders come earlier.
  program("p1/codex", /*executable=*/false);
  const auto later = program("p2/codex");
  program(".local/bin/codex");
  EXPECT_EQ(find(LocalSource::kCodex).binary, later.string());

  const auto npm = program(".npm-global/bin/claude");
  // This file is executable and its folder is searched before .npm-global/bin, but claude.cmd is
  // not the name looked for, so the npm copy is still the answer.
  program(".local/bin/claude.cmd");
  EXPECT_EQ(find(LocalSource::kClaudeCode).binary, npm.string());
}

TEST_F(ProgramFinderTest, FollowsSymbolicLinksAndSearchesNodeVersions) {
  const auto target = program("lib/node_modules/kimi/cli.js");
  fs::create_directories(home_.path() / ".nvm/versions/node/v18/bin");
  fs::create_symlink(target, home_.path() / ".nvm/versions/node/v18/bin/kimi");
  // The path reported is that of the link, not of the cli.js it points to.
  EXPECT_EQ(find(LocalSource::kKimiCode).binary,
            (home_.path() / ".nvm/versions/node/v18/bin/kimi").string());
  fs::create_directories(home_.path() / ".local/bin");
  // A link whose target does not exist counts as no program, although the link itself is there.
  fs::create_symlink(home_.path() / "missing", home_.path() / ".local/bin/claude");
  EXPECT_FALSE(find(LocalSource::kClaudeCode).binary);
}

TEST_F(ProgramFinderTest, StatesFromProgramFolderAndLogin) {
  EXPECT_EQ(find(LocalSource::kCodex).state, LocalLoginState::kNotFound);
  // The tool's own folder is enough to move the state from not found to not logged in, even with
  // no program installed.
  fs::create_directories(home_.path() / ".codex");
  EXPECT_EQ(find(LocalSource::kCodex).state, LocalLoginState::kNotLoggedIn);
  home_.write(".codex/auth.json", R"({"tokens":{"access_token":"t"}})");
  const auto ready = find(LocalSource::kCodex);
  EXPECT_EQ(ready.state, LocalLoginState::kReady);
  // A usable login gives kReady without a program, so callers cannot take a binary for granted in
  // that state.
  EXPECT_FALSE(ready.binary);
  EXPECT_TRUE(tool_has_login(LocalSource::kCodex, env_, clock_));

  // The reverse case: a program without a .kimi-code folder also gives not logged in.
  program(".local/bin/kimi");
  EXPECT_EQ(find(LocalSource::kKimiCode).state, LocalLoginState::kNotLoggedIn);

  const auto claude = program(".local/bin/claude");
  // The expiry is 1800000030000 against a clock at 1800000000000, so 30 seconds remain. The login
  // already counts as expired, which shows that expiry is judged with a margin.
  home_.write(".claude/.credentials.json",
              R"({"claudeAiOauth":{"accessToken":"t","expiresAt":1800000030000}})");
  const auto expired = find(LocalSource::kClaudeCode);
  EXPECT_EQ(expired.state, LocalLoginState::kExpired);
  EXPECT_EQ(expired.expires_at, 1800000030000);
  EXPECT_EQ(expired.binary, claude.string());
  // An expired login is still a login here, unlike the unreadable file and the empty token below.
  EXPECT_TRUE(tool_has_login(LocalSource::kClaudeCode, env_, clock_));

  home_.write(".claude/.credentials.json", "not json");
  EXPECT_EQ(find(LocalSource::kClaudeCode).state, LocalLoginState::kApiKeyMode);
  EXPECT_FALSE(tool_has_login(LocalSource::kClaudeCode, env_, clock_));
  // An empty token is told apart from a missing file: the state is logged out, not the not logged
  // in seen above.
  home_.write(".kimi-code/credentials/kimi-code.json", R"({"access_token":""})");
  EXPECT_EQ(find(LocalSource::kKimiCode).state, LocalLoginState::kLoggedOut);
  EXPECT_FALSE(tool_has_login(LocalSource::kKimiCode, env_, clock_));
}

}  // namespace
}  // namespace qm::quota

namespace qm::quota {
namespace {

TEST(QuotaSourcesJson, WritesTheToolRows) {
  const std::vector<QuotaSourceState> rows = {
      {LocalSource::kClaudeCode, LocalLoginState::kReady, "/home/u/.local/bin/claude",
       1800000000000},
      {LocalSource::kKimiCode, LocalLoginState::kNotFound, std::nullopt, std::nullopt}};
  // The rows are compared as text, so member order matters, and absent values must be written as
  // null instead of being left out.
  EXPECT_EQ(
      quota_sources_json(rows),
      R"([{"source":"claude-code","state":"ready","binary":"/home/u/.local/bin/claude","expires_at":1800000000000},)"
      R"({"source":"kimi-code","state":"not_found","binary":null,"expires_at":null}])");
}

}  // namespace
}  // namespace qm::quota
