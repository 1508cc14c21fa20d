// Batches meeting each other over a git that waits at a gate the test opens (a fake-tool
// folder first on PATH): a user's pull waits for a background fetch, a background fetch skips a
// busy repository and steps aside once a user's batch starts; and the background tick and the
// tray's pull-all over real git with the clock set by the test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <thread>

#include "qm/app/repos/repo_background.h"
#include "qm/app/repos/repo_batch.h"
#include "qm/app/repos/repo_paths.h"
#include "repo_test_bed.h"

namespace qm::app::testbed {
namespace {

using gitops::testing::RemoteRepo;

// git, except that a fetch in a folder named like a file in $QM_TEST_GIT_GATE first marks that
// it arrived and then waits until the test removes the file. Put first on PATH before any test
// looks for git, since the program keeps the git it found first.
class GatedGit : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = qm::test::make_temp_dir("gated-git");
    const fs::path tool = dir_ / "git";
    qm::test::write_file(tool,
                         "#!/bin/sh\n"
                         "gate=\"${QM_TEST_GIT_GATE:+$QM_TEST_GIT_GATE/$(basename \"$PWD\")}\"\n"
                         "for a in \"$@\"; do\n"
                         "  if [ \"$a\" = fetch ] && [ -n \"$gate\" ] && [ -e \"$gate\" ]; then\n"
                         "    touch \"$gate.arrived\"\n"
                         "    while [ -e \"$gate\" ]; do sleep 0.02; done\n"
                         "  fi\n"
                         "done\n"
                         "exec /usr/bin/git \"$@\"\n");
    fs::permissions(tool, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    ::setenv("PATH", (dir_.string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

 private:
  fs::path dir_;
};

const auto* const kGatedGit = ::testing::AddGlobalTestEnvironment(new GatedGit);

class RepoBackgroundTest : public RepoTest {
 protected:
  RepoBackgroundTest() {
    fs::create_directories(gates_.path());
    ::setenv("QM_TEST_GIT_GATE", gates_.path().c_str(), 1);
  }
  ~RepoBackgroundTest() override { ::unsetenv("QM_TEST_GIT_GATE"); }

  std::string cloned(const std::string& name, const RemoteRepo& remote) {
    const fs::path dir = tmp_ / name;
    git({}, {"clone", "-q", remote.url(), dir.string()});
    const std::string id = repo(name, remote.url());
    local(id, "local_path", dir.string());
    return id;
  }
  void close_gate(const std::string& name) { qm::test::write_file(gates_ / name, ""); }
  void open_gate(const std::string& name) { fs::remove(gates_ / name); }
  // Waits until a fetch stands at the gate.
  void wait_arrived(const std::string& name) {
    const fs::path mark = gates_ / (name + ".arrived");
    while (!fs::exists(mark))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  BatchSummary background_fetch(const std::vector<std::string>& ids) {
    auto records = services_.registry_load();
    EXPECT_TRUE(records.ok());
    auto plan = repo_batch_plan(bed_.state(), repo_select_ids(*records, ids), Op::kFetch,
                                repo_root_dir(bed_.state(), services_.home()));
    EXPECT_TRUE(plan.ok());
    return repo_batch_run(services_, Op::kFetch, std::move(plan->jobs), {}, true);
  }
  json last_op(const std::string& id) {
    const json rows = ok("repo_list")["repos"];
    for (const json& r : rows)
      if (r["id"] == id)
        return r["last_op"];
    return {};
  }
  json run(std::string_view op, const std::vector<std::string>& ids) {
    return call("repo_run", {{"op", op}, {"ids", ids}});
  }

  TempDir tmp_, gates_;
  RemoteRepo remote_ = make_remote(tmp_.path(), "remote");
};

TEST_F(RepoBackgroundTest, UserPullWaitsForABackgroundFetch) {
  const std::string r = cloned("r", remote_);
  close_gate("r");
  BatchSummary fetched;
  std::thread background([&] { fetched = background_fetch({r}); });
  wait_arrived("r");
  // The pull finds the repository busy and pauses; the fetch ends during the pause.
  sleeper_.on_sleep = [&] {
    if (background.joinable()) {
      open_gate("r");
      background.join();
    }
  };
  const json pull = run("pull", {r});
  EXPECT_EQ(pull["ok"]["up_to_date"], 1) << pull.dump();
  EXPECT_GE(sleeper_.sleeps(), 1);
  EXPECT_EQ(fetched.fetched, 1u);
  EXPECT_EQ(last_op(r)["op"], "pull");
  if (background.joinable()) {  // only when the pull never paused, which the checks above report
    open_gate("r");
    background.join();
  }
}

TEST_F(RepoBackgroundTest, BackgroundSkipsBusyRepositoriesAndStepsAsideForTheUser) {
  const std::string r1 = cloned("r1", remote_), r2 = cloned("r2", remote_),
                    r3 = cloned("r3", remote_);
  EXPECT_TRUE(bed_.state().with_settings([](Settings& s) { s.repo_concurrency = 1; }).ok());
  close_gate("r1");
  json user_fetch;
  std::thread user([&] { user_fetch = run("fetch", {r1}); });
  wait_arrived("r1");
  const BatchSummary skipped = background_fetch({r1, r2});
  EXPECT_EQ(skipped.skipped, 1u);
  EXPECT_EQ(skipped.fetched, 1u);
  EXPECT_EQ(sleeper_.sleeps(), 0) << "a background batch never waits";
  EXPECT_EQ(last_op(r1)["outcome"]["message"], "已有其他操作在处理这个仓库");
  open_gate("r1");
  user.join();
  EXPECT_EQ(user_fetch["ok"]["fetched"], 1) << "the busy skip left the other batch's marker";

  close_gate("r2");
  BatchSummary preempted;
  std::thread background([&] { preempted = background_fetch({r2, r3}); });
  wait_arrived("r2");
  EXPECT_EQ(run("pull", {r1})["ok"]["up_to_date"], 1);
  open_gate("r2");
  background.join();
  EXPECT_EQ(preempted.total, 1u) << "the job given up counts nowhere";
  EXPECT_EQ(preempted.fetched, 1u);
  EXPECT_EQ(last_op(r3), nullptr);
  hub_.locked([](RepoHubState& s) {
    EXPECT_FALSE(s.preempt_background);
    EXPECT_EQ(s.background_runs, 0u);
    EXPECT_EQ(s.foreground_runs, 0u);
  });
}

TEST_F(RepoBackgroundTest, TickFollowsTheSettingTheIntervalAndOtherBatches) {
  const auto tick_fetched = [&] {
    const auto before = hub_.locked([](RepoHubState& s) { return s.batch_seq; });
    repo_background_fetch_tick(services_);
    return hub_.locked([](RepoHubState& s) { return s.batch_seq; }) != before;
  };
  const auto last_fetch = [&] {
    return hub_.locked([](RepoHubState& s) { return s.last_fetch_at; });
  };
  const auto minutes = [&](std::uint32_t m) {
    EXPECT_TRUE(bed_.state().with_settings([m](Settings& s) { s.repo_fetch_minutes = m; }).ok());
  };

  minutes(0);
  EXPECT_FALSE(tick_fetched());
  EXPECT_EQ(last_fetch(), std::nullopt);

  minutes(30);
  EXPECT_FALSE(tick_fetched()) << "nothing cloned: no batch";
  EXPECT_EQ(last_fetch(), std::nullopt) << "an empty pass is no fetch to report";

  const std::string shown = cloned("shown", remote_);
  const std::string hidden = cloned("hidden", remote_);
  local(hidden, "hidden", "1");
  const std::int64_t start = wall_.load();
  wall_ = start + 30 * 60'000 - 1;
  EXPECT_FALSE(tick_fetched());
  wall_ = start + 30 * 60'000;
  (void)events();
  EXPECT_TRUE(tick_fetched());
  const auto sent = events();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front().second["progress"]["background"], true);
  EXPECT_EQ(last_op(shown)["outcome"]["kind"], "fetched");
  EXPECT_EQ(last_op(hidden), nullptr) << "hidden repositories are never fetched in the background";
  EXPECT_EQ(last_fetch(), wall_.load());

  wall_ = wall_.load() + 31 * 60'000;
  hub_.locked([](RepoHubState& s) { ++s.foreground_runs; });
  EXPECT_FALSE(tick_fetched()) << "a user's batch runs";
  hub_.locked([](RepoHubState& s) { --s.foreground_runs; });
  lock();
  EXPECT_FALSE(tick_fetched()) << "a locked vault ends the tick silently";
}

TEST_F(RepoBackgroundTest, PullAllTakesClonedVisibleRepositoriesWithAutoPull) {
  const std::string plain = cloned("plain", remote_);
  const std::string off = cloned("off", remote_);
  local(off, "auto_pull", "0");
  const std::string hidden = cloned("hidden", remote_);
  local(hidden, "hidden", "1");
  const std::string elsewhere = repo("elsewhere", remote_.url());
  remote_.push_commit("README", "more\n");

  // A fetch shows the new commit to the tray (hidden repositories left out), refreshing it once.
  (void)bed_.signals().take();
  EXPECT_EQ(run("fetch", {plain, off, hidden})["ok"]["fetched"], 3);
  EXPECT_EQ(services_.update_count(), 2u);
  const auto refreshes = [&] {
    int n = 0;
    for (const std::string& s : bed_.signals().take())
      n += s == "tray_refresh" ? 1 : 0;
    return n;
  };
  EXPECT_GE(refreshes(), 1);
  services_.tray_sync();
  EXPECT_EQ(refreshes(), 0) << "nothing changed since the last sync";

  repo_pull_all(services_);
  EXPECT_EQ(last_op(plain)["outcome"], (json{{"kind", "updated"}, {"commits", 1}}));
  EXPECT_EQ(last_op(off)["op"], "fetch");
  EXPECT_EQ(last_op(hidden)["op"], "fetch");
  EXPECT_EQ(last_op(elsewhere), nullptr);
  EXPECT_EQ(services_.update_count(), 1u);
  EXPECT_FALSE(services_.is_busy());
}

}  // namespace
}  // namespace qm::app::testbed
