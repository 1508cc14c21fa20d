// Clone, fetch and pull batches through repo_run and repo_refresh over real git, local bare
// repositories and a git daemon: the outcome of each situation, the events in order, the summary,
// the stored clone paths, the last_op rule, and an HTTPS remote's token reaching only its own host.
#include <gtest/gtest.h>

#include "qm/app/repos/repo_batch.h"
#include "qm/core/util/base64.h"
#include "repo_test_bed.h"
#include "support/https_fixture.h"
#include "support/local_server.h"

namespace qm::app::testbed {
namespace {

using gitops::testing::RemoteRepo;

// Each test sends commands as the front end would, through run, and then looks at what repo_list,
// the stored local values and the events say. The remotes and working copies are real git
// repositories below tmp_.
class RepoBatchTest : public RepoTest {
 protected:
  // Gives back the whole reply with its "ok" or "err" member, so tests can check refusals as well
  // as summaries.
  json run(std::string_view op, std::optional<std::vector<std::string>> ids = std::nullopt,
           std::optional<std::string> root = std::nullopt) {
    json args = {{"op", op}};
    // Missing ids are sent as null, which lets the command choose the repositories. An empty list
    // is something else: it chooses none.
    args["ids"] = ids ? json(*ids) : json(nullptr);
    args["root"] = root ? json(*root) : json(nullptr);
    return call("repo_run", args);
  }
  // Asks for the list afresh on each call, so the answer is the state at that moment. An id that
  // is not listed gives a null value.
  json row(const std::string& id) {
    // The array is copied into a local because looping over a member of the temporary reply would
    // leave the loop with a dangling reference.
    const json rows = ok("repo_list")["repos"];
    for (const json& r : rows)
      if (r["id"] == id)
        return r;
    return {};
  }
  // A working copy of the remote at `dir`, known to the vault as cloned there.
  std::string cloned(const std::string& name, const RemoteRepo& remote, const fs::path& dir) {
    // The clone is made by git directly and not by a batch, so the repository counts as cloned but
    // has no last_op yet.
    git({}, {"clone", "-q", remote.url(), dir.string()});
    const std::string id = repo(name, remote.url());
    local(id, "local_path", dir.string());
    return id;
  }

  TempDir tmp_;
};

TEST_F(RepoBatchTest, OutcomesOfEachSituationWithTheirEventsAndSummary) {
  const RemoteRepo fresh = make_remote(tmp_.path(), "fresh");
  const RemoteRepo linked_remote = make_remote(tmp_.path(), "linked");
  const RemoteRepo occupied_remote = make_remote(tmp_.path(), "occupied");
  const fs::path root = tmp_ / "root";
  // Already a working copy of the same remote (by its other spelling), and a foreign folder.
  git({}, {"clone", "-q", linked_remote.url(), (root / "linked").string()});
  fs::create_directories(root / "occupied");
  // One stray file is enough to make the target folder not empty, and it belongs to no git
  // repository.
  qm::test::write_file(root / "occupied" / "x", "x");
  const std::string c_fresh = repo("fresh", fresh.url());
  // The trailing slash makes this URL differ from the one the working copy was cloned from. The
  // two must still be taken for the same remote.
  const std::string c_linked = repo("linked", linked_remote.url() + "/");
  const std::string c_occupied = repo("occupied", occupied_remote.url());
  const std::string c_relative = repo("relative", fresh.url());
  // A stored path takes the place of root plus name, and since this one is relative the clone has
  // to fail without touching the disk.
  local(c_relative, "local_path", "relative/dir");
  // As a folder name this would lead out of the root, so the repository fails with a message about
  // its name.
  const std::string c_dots = repo("..", fresh.url());
  (void)events();

  const json clone =
      run("clone", std::vector<std::string>{c_fresh, c_linked, c_occupied, c_relative, c_dots},
          root.string());
  ASSERT_TRUE(clone.contains("ok")) << clone.dump();
  // The five ids spread over the counters: fresh is cloned, linked is linked, occupied is skipped,
  // and relative and the one named with two dots fail. 1 + 1 + 1 + 2 gives the total of 5.
  EXPECT_EQ(clone["ok"], (json{{"op", "clone"},
                               {"total", 5},
                               {"updated", 0},
                               {"up_to_date", 0},
                               {"fetched", 0},
                               {"cloned", 1},
                               {"linked", 1},
                               {"skipped", 1},
                               {"failed", 2}}));
  // The root handed to a clone run is kept as the setting for later runs.
  EXPECT_EQ(bed_.state().read_settings([](const Settings& s) { return s.repo_root; }),
            root.string());
  // Cloning and linking both store the path. The skipped repository below must stay without one,
  // or it would count as cloned.
  EXPECT_EQ(local_value(c_fresh, "local_path"), (root / "fresh").string());
  EXPECT_EQ(local_value(c_linked, "local_path"), (root / "linked").string());
  EXPECT_EQ(local_value(c_occupied, "local_path"), std::nullopt);
  EXPECT_TRUE(fs::exists(root / "fresh" / "README"));
  EXPECT_EQ(row(c_occupied)["last_op"]["outcome"],
            (json{{"kind", "skipped"},
                  {"reason", "target_not_empty"},
                  {"message", "目标目录非空：" + (root / "occupied").string()}}));
  EXPECT_EQ(row(c_relative)["last_op"]["outcome"]["message"],
            "目标路径必须是绝对路径：relative/dir");
  EXPECT_EQ(row(c_dots)["last_op"]["outcome"]["message"], "仓库名称无法用作目录名");
  // The clone also reads the new working copy's status, so no separate refresh is needed before
  // the row can show its branch.
  EXPECT_EQ(row(c_fresh)["state"], "ok");
  EXPECT_EQ(row(c_fresh)["status"]["branch"], "main");

  // Events: the start (3 jobs; the decided one is counted in the summary only), for each job
  // its running marker then its result and the progress, the summary, then "repos-changed".
  const auto sent = events();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front().first, "repo-batch");
  // Four of the five ids become jobs. The fifth is settled before the batch starts, so it counts
  // in the summary's total of 5 but not here.
  EXPECT_EQ(sent.front().second["progress"],
            (json{{"op", "clone"}, {"total", 4}, {"done", 0}, {"background", false}}));
  int running = 0, finished = 0;
  std::uint64_t last_done = 0;
  for (const auto& [name, payload] : sent) {
    if (name == "repo-progress") {
      (payload["running"] == "clone" ? running : finished)++;
      EXPECT_TRUE(payload.contains("id"));
    } else if (name == "repo-batch" && !payload["progress"].is_null()) {
      // The count of finished jobs may repeat from one event to the next but must not go back.
      EXPECT_GE(payload["progress"]["done"].get<std::uint64_t>(), last_done);
      last_done = payload["progress"]["done"];
    }
  }
  EXPECT_EQ(running, 4);
  EXPECT_EQ(finished, 4);
  EXPECT_EQ(last_done, 4u);
  // Guards the size() - 2 below, which would wrap round to a huge index on a shorter list.
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[sent.size() - 2].first, "repo-batch");
  EXPECT_EQ(sent[sent.size() - 2].second["progress"], nullptr);
  EXPECT_EQ(sent[sent.size() - 2].second["summary"], clone["ok"]);
  EXPECT_EQ(sent.back().first, "repos-changed");
  // Looks at the raw text because lookups in parsed JSON do not show where a member stands.
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(raw_.at(1).rfind("{\"id\":", 0), 0u) << "the id leads the state: " << raw_.at(1);
  EXPECT_EQ(bed_.signals().take().back(), "secrets_wake") << "a clone batch that cloned";
}

TEST_F(RepoBatchTest, PullAndFetchOutcomes) {
  RemoteRepo remote = make_remote(tmp_.path(), "r");
  const std::string updated = cloned("updated", remote, tmp_ / "updated");
  const std::string dirty = cloned("dirty", remote, tmp_ / "dirty");
  const std::string diverged = cloned("diverged", remote, tmp_ / "diverged");
  const std::string current = cloned("current", remote, tmp_ / "current");
  const std::string elsewhere = repo("elsewhere", remote.url());
  const std::string off = cloned("off", remote, tmp_ / "off");
  local(off, "auto_pull", "0");
  // The clones above were made before these two pushes, so each copy is now two commits behind.
  remote.push_commit("README", "second\n");
  remote.push_commit("README", "third\n");
  // Brings this copy up to date by hand, which leaves the pull below nothing to do for it.
  git(tmp_ / "current", {"pull", "-q"});
  // An edit that is not committed, in the very file the remote has changed.
  qm::test::write_file(tmp_ / "dirty" / "README", "local edit\n");
  // With a commit of its own and two missing from the remote, this copy cannot be fast-forwarded.
  qm::test::write_file(tmp_ / "diverged" / "mine", "mine\n");
  git(tmp_ / "diverged", {"add", "mine"});
  git(tmp_ / "diverged", {"commit", "-q", "-m", "mine"});

  // Without ids the command picks the repositories: updated, dirty, diverged and current. One is
  // updated, one is up to date and two are skipped, which makes 4.
  const json pull = run("pull");
  ASSERT_TRUE(pull.contains("ok")) << pull.dump();
  EXPECT_EQ(pull["ok"]["total"], 4) << "auto_pull off and not cloned are not selected";
  EXPECT_EQ(pull["ok"]["updated"], 1);
  EXPECT_EQ(pull["ok"]["up_to_date"], 1);
  EXPECT_EQ(pull["ok"]["skipped"], 2);
  EXPECT_EQ(row(updated)["last_op"]["outcome"], (json{{"kind", "updated"}, {"commits", 2}}));
  EXPECT_EQ(row(current)["last_op"]["outcome"]["kind"], "up_to_date");
  EXPECT_EQ(row(dirty)["last_op"]["outcome"]["reason"], "dirty");
  EXPECT_EQ(row(diverged)["last_op"]["outcome"]["reason"], "diverged");
  // A repository that was not selected gets no outcome at all, not even a skipped one.
  EXPECT_EQ(row(off)["last_op"], nullptr);
  EXPECT_EQ(row(elsewhere)["last_op"], nullptr);

  // Naming an id overrides the selection rules. The repository that is not cloned now reports why
  // it was skipped, and the one with auto_pull off is pulled.
  const json by_id = run("pull", std::vector<std::string>{elsewhere, off});
  EXPECT_EQ(by_id["ok"]["skipped"], 1);
  EXPECT_EQ(row(elsewhere)["last_op"]["outcome"],
            (json{{"kind", "skipped"}, {"reason", "not_cloned"}, {"message", "本机还没有 clone"}}));
  EXPECT_EQ(row(off)["last_op"]["outcome"], (json{{"kind", "updated"}, {"commits", 2}}))
      << "pulled by id although auto_pull is off";

  const json fetch = run("fetch");
  // The five cloned repositories, with the dirty and diverged ones and the one with auto_pull off
  // among them: a fetch changes no files, so none of that stands in its way.
  EXPECT_EQ(fetch["ok"]["fetched"], 5);
  EXPECT_EQ(fetch["ok"]["total"], 5);
  EXPECT_TRUE(ok("repo_list")["last_fetch_at"].is_number());
}

// After a fetch, the row and its last "repo-progress" show the working copy as it is then: its
// own edits whether or not the fetch brought anything, and the commits it brought.
TEST_F(RepoBatchTest, FetchLeavesTheRowAsTheWorkingCopyIsAfterIt) {
  RemoteRepo remote = make_remote(tmp_.path(), "r");
  const std::string id = cloned("a", remote, tmp_ / "a");
  // Taken once, before the loop. A fetch does not move HEAD, so the same commit is expected in all
  // the steps, however far the copy falls behind.
  const std::string oid = git(tmp_ / "a", {"rev-parse", "HEAD"});
  // The steps build on each other. New commits of 0, 2, 0 and 1 add up to 0, 2, 2 and 3 behind.
  // The untracked number also names the file written in that step, so new1 is written twice and
  // new2 twice, giving 1, 1, 2 and 2 files.
  const struct {
    const char* name;
    int new_commits;
    std::uint32_t behind;
    std::uint32_t untracked;
  } steps[] = {{"nothing new", 0, 0, 1},
               {"two new commits", 2, 2, 1},
               {"nothing new after them", 0, 2, 2},
               {"one more", 1, 3, 2}};
  // One edit to a tracked file that is never committed, so modified stays 1 through all the steps.
  qm::test::write_file(tmp_ / "a" / "README", "edited\n");
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    // File names start again at f0 in each step. The step's name is the content, so writing f0 a
    // second time still changes it and makes a real commit.
    for (int i = 0; i < step.new_commits; ++i)
      remote.push_commit("f" + std::to_string(i), step.name);
    qm::test::write_file(tmp_ / "a" / ("new" + std::to_string(step.untracked)), "x\n");
    // Moving the clock makes the times in last_op and checked_at differ from step to step, so
    // values left over from the step before would fail.
    wall_ += 1000;
    (void)events();
    const json fetch = run("fetch", std::vector<std::string>{id});
    EXPECT_EQ(fetch["ok"]["fetched"], 1) << fetch.dump();
    const json state = row(id);
    // Only the members named here are compared, so the row may hold others. The oid loses the
    // newline that git prints after it.
    const json want = {
        {"status",
         {{"branch", "main"},
          {"oid", oid.substr(0, oid.find('\n'))},
          {"upstream", "origin/main"},
          {"ahead", 0},
          {"behind", step.behind},
          {"staged", 0},
          {"modified", 1},
          {"conflicted", 0},
          {"untracked", step.untracked}}},
        {"state", "ok"},
        {"error", nullptr},
        {"last_op", {{"op", "fetch"}, {"outcome", {{"kind", "fetched"}}}, {"at", wall_.load()}}},
        {"running", nullptr},
        {"checked_at", wall_.load()}};
    for (const auto& [member, value] : want.items())
      EXPECT_EQ(state[member], value) << member;
    // Later events overwrite earlier ones, so what remains is the state after the fetch and not
    // the running marker sent before it.
    json last_progress;
    for (const auto& [name, payload] : events())
      if (name == "repo-progress")
        last_progress = payload;
    for (const auto& [member, value] : want.items())
      EXPECT_EQ(last_progress[member], value) << "repo-progress " << member;
  }
}

// Clone, fetch and pull over git's own protocol, from a real git daemon.
TEST_F(RepoBatchTest, BatchesOverGitDaemon) {
  RemoteRepo remote = make_remote(tmp_.path(), "served");
  const std::uint16_t port = gitops::testing::free_port();
  gitops::testing::Server daemon;
  // The daemon listens on the loopback address only. With --export-all it serves repositories that
  // lack git's export marker file, and --base-path makes /served.git mean the one below the
  // temporary folder.
  ASSERT_TRUE(daemon.start("git",
                           {"daemon", "--reuseaddr", "--export-all", "--listen=127.0.0.1",
                            "--port=" + std::to_string(port), "--base-path=" + tmp_.path().string(),
                            tmp_.path().string()},
                           port));
  const std::string id = repo("served", "git://127.0.0.1:" + std::to_string(port) + "/served.git");
  const json clone = run("clone", std::vector<std::string>{id}, (tmp_ / "root").string());
  EXPECT_EQ(clone["ok"]["cloned"], 1) << clone.dump();
  remote.push_commit("README", "second\n");
  const json fetch = run("fetch", std::vector<std::string>{id});
  EXPECT_EQ(fetch["ok"]["fetched"], 1) << fetch.dump();
  // The fetch brought the commit into the repository, but the branch has not moved, so the copy
  // shows as one behind.
  EXPECT_EQ(row(id)["status"]["behind"], 1);
  const json pull = run("pull", std::vector<std::string>{id});
  // The commit had already arrived with the fetch, and the pull still reports 1: it counts what
  // the branch gained, not what was downloaded.
  EXPECT_EQ(row(id)["last_op"]["outcome"], (json{{"kind", "updated"}, {"commits", 1}}))
      << pull.dump();
  EXPECT_EQ(row(id)["status"]["behind"], 0);
  EXPECT_EQ(gitops::testing::read_file(tmp_ / "root" / "served" / "README"), "second\n");
}

TEST_F(RepoBatchTest, EmptyBatchesStillReport) {
  (void)events();
  // An empty list is a valid batch of no jobs. It succeeds with zeros and does not fall back to
  // all the repositories.
  const json none = run("fetch", std::vector<std::string>{});
  EXPECT_EQ(none["ok"], (json{{"op", "fetch"},
                              {"total", 0},
                              {"updated", 0},
                              {"up_to_date", 0},
                              {"fetched", 0},
                              {"cloned", 0},
                              {"linked", 0},
                              {"skipped", 0},
                              {"failed", 0}}));
  const auto sent = events();
  // Start, summary and "repos-changed" come even without jobs, so a listener that waits for the
  // end of a batch is not left hanging.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].second["progress"],
            (json{{"op", "fetch"}, {"total", 0}, {"done", 0}, {"background", false}}));
  EXPECT_EQ(sent[1].second["summary"], none["ok"]);
  EXPECT_EQ(sent[2].first, "repos-changed");
  // This holds for a batch that was asked for. The background tick reports no fetch time when it
  // finds nothing to do.
  EXPECT_EQ(ok("repo_list")["last_fetch_at"], wall_.load()) << "a fetch batch notes its end";
  for (const std::string& s : bed_.signals().take())
    EXPECT_NE(s, "secrets_wake");
}

TEST_F(RepoBatchTest, RunRefusesARelativeRootAndKeepsTheSetting) {
  // Puts a known root in place, so the checks below can tell whether a run wrote over it.
  EXPECT_TRUE(bed_.state().with_settings([](Settings& s) { s.repo_root = "/kept"; }).ok());
  EXPECT_EQ(run("clone", std::vector<std::string>{}, "some/where"),
            err(ErrorCode::kBadRequest, "根目录必须是绝对路径"));
  // A root of blanks counts as none given: the run goes ahead, and the next check shows that
  // neither it nor the refused root replaced the setting.
  EXPECT_EQ(run("clone", std::vector<std::string>{}, "   ")["ok"]["total"], 0);
  EXPECT_EQ(bed_.state().read_settings([](const Settings& s) { return s.repo_root; }), "/kept");
  EXPECT_TRUE(run("clone", std::vector<std::string>{}, "~").contains("ok"));
  // The tilde is expanded before it is stored. Appending an empty name to a path adds the trailing
  // separator that the stored root has.
  EXPECT_EQ(bed_.state().read_settings([](const Settings& s) { return s.repo_root; }),
            (gitops::testing::test_home() / "").string());
  // The call names an operation the command does not have and must get an error reply instead of a
  // summary.
  const json bad_op = call("repo_run", {{"op", "push"}});
  ASSERT_TRUE(bad_op.contains("err"));
  lock();
  EXPECT_EQ(run("fetch")["err"]["code"], "locked");
}

TEST_F(RepoBatchTest, RefreshReadsStatusAndKeepsLastOpAndRunning) {
  const RemoteRepo remote = make_remote(tmp_.path(), "r");
  const std::string a = cloned("a", remote, tmp_ / "a");
  const std::string hidden = cloned("h", remote, tmp_ / "h");
  local(hidden, "hidden", "1");
  const std::string none = repo("n", remote.url());
  // Plants a running marker and an older result directly in the shared state, with no batch at
  // work. A refresh must carry both through while it replaces the status.
  hub_.locked([&](RepoHubState& s) {
    s.states[a].running = Op::kFetch;
    s.states[a].last_op = LastOp{Op::kPull, RepoOutcome::up_to_date(), 7};
  });
  qm::test::write_file(tmp_ / "a" / "new", "x");
  (void)events();
  EXPECT_EQ(call("repo_refresh", {{"ids", nullptr}}), json({{"ok", nullptr}}));
  const json ra = row(a), rh = row(hidden), rn = row(none);
  // The untracked file was written after the clone, so a count of 1 shows that git was asked
  // again.
  EXPECT_EQ(ra["status"]["untracked"], 1);
  EXPECT_EQ(ra["running"], "fetch");
  EXPECT_EQ(ra["last_op"]["at"], 7);
  EXPECT_EQ(ra["checked_at"], wall_.load());
  EXPECT_EQ(rh["checked_at"], wall_.load()) << "hidden repositories are refreshed too";
  // Without a working copy there is nothing to look at, so no check time is recorded.
  EXPECT_EQ(rn["checked_at"], nullptr);
  std::vector<std::string> names;
  for (const auto& [name, payload] : events())
    names.push_back(name);
  // The whole list is compared: a refresh sends one event for all repositories and none for each.
  EXPECT_EQ(names, std::vector<std::string>{"repos-changed"}) << "no repo-progress";
}

// Calls the rule directly on a bare state, so no repository or batch is needed.
TEST(RepoLastOpTest, BackgroundSuccessKeepsAUsersCloneOrPull) {
  const RepoOutcome ok = RepoOutcome::fetched();
  const RepoOutcome bad = RepoOutcome::failed("x");
  // Only a successful background fetch that would cover a clone or pull is dropped. If it fails or
  // is skipped, if the earlier entry is itself a fetch or missing, or if a user started it, the
  // new entry wins.
  const struct {
    std::optional<Op> before;
    bool background;
    RepoOutcome outcome;
    bool replaced;
  } cases[] = {{Op::kPull, true, ok, false},
               {Op::kClone, true, ok, false},
               {Op::kFetch, true, ok, true},
               {std::nullopt, true, ok, true},
               {Op::kPull, true, bad, true},
               {Op::kPull, false, ok, true},
               {Op::kPull, true, RepoOutcome::skipped(gitops::SkipReason::kBusy, "b"), true}};
  for (const auto& c : cases) {
    RepoState state;
    if (c.before)
      state.last_op = LastOp{*c.before, RepoOutcome::up_to_date(), 1};
    repo_record_last_op(state, Op::kFetch, c.outcome, c.background, 9);
    // The earlier entry is stamped 1 and the new one 9, so the time alone tells which of them
    // survived.
    EXPECT_EQ(state.last_op->at == 9, c.replaced)
        << (c.before ? op_name(*c.before) : "none") << " " << c.background;
  }
}

TEST_F(RepoBatchTest, HttpsTokenReachesOnlyItsOwnHost) {
  // Answers 401 with a challenge until credentials are sent and 404 afterwards. Git offers
  // credentials only once challenged, so the requests that carry a header show which tokens were
  // handed out.
  gitops::testing::HttpsFixture server(tmp_ / "tls", {}, [](const auto& request) {
    if (request.headers.count("authorization") == 0)
      return gitops::testing::CannedResponse{401, "", {"WWW-Authenticate: Basic realm=\"git\""}};
    return gitops::testing::CannedResponse{404, "", {}};
  });
  ASSERT_TRUE(server.ok());
  const std::string base = "https://127.0.0.1:" + std::to_string(server.port());
  ::setenv("GIT_SSL_CAINFO", server.ca_file().c_str(), 1);
  // The key is stored with blanks around it, and the header checked below holds it without them.
  // Its base_url names this server, port included.
  const std::string key = create(
      "api_key", {{"name", "ghe"}, {"provider", "github"}, {"key", " tok "}, {"base_url", base}});
  // This key has no base_url, so nothing ties it to the local server, although the repository
  // below refers to it.
  const std::string other =
      create("api_key", {{"name", "gh"}, {"provider", "github"}, {"key", "tok2"}});
  const std::string own = repo("own", base + "/me/r.git", {{"auth_ref", key}});
  const std::string foreign = repo("foreign", base + "/me/s.git", {{"auth_ref", other}});
  const json result = run("clone", std::vector<std::string>{own, foreign}, (tmp_ / "c").string());
  ::unsetenv("GIT_SSL_CAINFO");
  // Both clones are meant to fail, one with the 404 and the other for want of credentials. What
  // matters is what the server was sent.
  EXPECT_EQ(result["ok"]["failed"], 2) << result.dump();
  std::vector<std::string> auths;
  for (const auto& r : server.requests())
    if (auto it = r.headers.find("authorization"); it != r.headers.end())
      auths.push_back(it->second);
  // One header over all requests: the token for this host went out once, and tok2 did not reach
  // the server.
  ASSERT_EQ(auths.size(), 1u) << "only the key issued for this host is offered";
  const std::string plain = "x-access-token:tok";
  // Basic credentials are the base64 of user, colon and password. The token is the password, with
  // x-access-token as the user name.
  EXPECT_EQ(auths[0], "Basic " + base64_encode({reinterpret_cast<const std::uint8_t*>(plain.data()),
                                                plain.size()}));
}

}  // namespace
}  // namespace qm::app::testbed
