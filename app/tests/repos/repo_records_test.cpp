// The repository records as repo_list shows them on a real vault: old group names moved into
// group ids, the sort, the per-device readings, home and "~", clone targets, the group rows,
// the live state of each row and the HTTPS credential of a repository.
#include <gtest/gtest.h>

#include "qm/app/repos/repo_commands.h"
#include "qm/app/repos/repo_credential.h"
#include "qm/app/repos/repo_paths.h"
#include "qm/core/vault/item_store.h"
#include "repo_test_bed.h"

namespace qm::app::testbed {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using gitops::testing::test_home;

class RepoRecordsTest : public RepoTest {
 protected:
  json list() { return ok("repo_list"); }
  json repos() { return list()["repos"]; }
  json row(const std::string& id) {
    const json rows = repos();
    for (const json& r : rows)
      if (r["id"] == id)
        return r;
    ADD_FAILURE() << "no row " << id;
    return {};
  }
  std::string group(const std::string& name) {
    return ok("group_create", {{"kind", "repo"}, {"name", name}}).get<std::string>();
  }
  // Reads the item from the vault and not through repo_list, because listing converts old group
  // names and would change what is being looked at.
  json body(const std::string& id) {
    auto item =
        bed_.state().with_vault([&](core::Vault& v) { return core::vault_get_item(v, id); });
    return item.ok() ? item->body : json();
  }
  // Drains the event queue, so events of other names are lost to later checks and the next call
  // counts from this point on.
  int count_events(const std::string& name) {
    int n = 0;
    for (const auto& [e, payload] : events())
      n += e == name ? 1 : 0;
    return n;
  }
};

TEST_F(RepoRecordsTest, OldGroupNamesMoveIntoGroupIdsOnce) {
  const std::string named = repo("a", "u1", {{"group", "  Team  "}});
  const std::string number = repo("b", "u2", {{"group", 5}});
  const std::string blank = repo("c", "u3", {{"group", "   "}});
  // With both values present the id wins: the text is dropped and no group named "Other" is made.
  const std::string both = repo("d", "u4", {{"group", "Other"}, {"group_id", "kept"}});
  (void)events();

  (void)list();
  // Four items are rewritten by this listing, yet one event covers them all.
  EXPECT_EQ(count_events("items-changed"), 1);
  const json team = body(named);
  EXPECT_FALSE(team.contains("group"));
  ASSERT_TRUE(team["group_id"].is_string());
  const json groups = ok("group_list", {{"kind", "repo"}});
  ASSERT_EQ(groups.size(), 1u) << "only the text name makes a group: " << groups.dump();
  EXPECT_EQ(groups[0]["name"], "Team");
  EXPECT_EQ(team["group_id"], groups[0]["id"]);
  for (const std::string& id : {number, blank}) {
    EXPECT_FALSE(body(id).contains("group"));
    EXPECT_FALSE(body(id).contains("group_id"));
  }
  EXPECT_EQ(body(both)["group_id"], "kept");
  EXPECT_FALSE(body(both).contains("group"));
  EXPECT_EQ(row(both)["group_id"], nullptr) << "an id that names no group reads as none";

  (void)list();
  // The row lookup above listed as well, so this count covers two listings after the conversion.
  EXPECT_EQ(count_events("items-changed"), 0) << "nothing left to convert";
}

TEST_F(RepoRecordsTest, SortsUngroupedFirstThenByLowerCasedNames) {
  const std::string z = group("z");
  // A second group whose name differs only in case, as another device may have made it.
  auto made = bed_.state().with_vault([](core::Vault& v) {
    return core::vault_create_item(v, core::ItemType::kGroup, {{"name", "Z"}, {"kind", "repo"}});
  });
  ASSERT_TRUE(made.ok());
  const std::string big_z = made->id;
  // Created in an order that differs from the expected one, so the result cannot come from
  // insertion order.
  const std::string b = repo("b", "u1");
  const std::string big_a = repo("A", "u2", {{"group_id", z}});
  const std::string a = repo("a", "u3");
  const std::string big_b = repo("B", "u4", {{"group_id", big_z}});
  std::vector<std::string> order;
  for (const json& r : repos())
    order.push_back(r["name"]);
  // The ungrouped a and b come first. The group names z and Z are equal once lower-cased, so the
  // repository names decide and A precedes B; a case-sensitive comparison would put group Z, and
  // with it B, ahead of A.
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "A", "B"}));
}

TEST_F(RepoRecordsTest, PerDeviceReadings) {
  // Auto pull is on unless the value is exactly "0", and hidden is off unless it is exactly "1".
  // Values such as "00" and "11" therefore read like absent ones.
  const struct {
    std::optional<std::string> auto_pull, hidden;
    bool auto_pull_reads, hidden_reads;
  } cases[] = {{"0", "1", false, true},
               {"1", "0", true, false},
               {"00", "11", true, false},
               {std::nullopt, std::nullopt, true, false}};
  for (const auto& c : cases) {
    const std::string id = repo("r", "u-" + c.auto_pull.value_or("none"));
    if (c.auto_pull)
      local(id, "auto_pull", *c.auto_pull);
    if (c.hidden)
      local(id, "hidden", *c.hidden);
    const json r = row(id);
    EXPECT_EQ(r["auto_pull"], c.auto_pull_reads) << c.auto_pull.value_or("absent");
    EXPECT_EQ(r["hidden"], c.hidden_reads) << c.hidden.value_or("absent");
  }
}

TEST(RepoPathsTest, TildeExpansion) {
  const HomeSource home = [] { return fs::path("/home/u"); };
  // Blanks around the text are trimmed, and a run of slashes or backslashes after the tilde counts
  // as one: the literal "~\\\\w" is a tilde, two backslashes and w. A bare tilde gives the home
  // folder with a trailing slash, which fs::path treats as different from the same path without
  // it.
  const struct {
    const char* text;
    const char* path;
  } cases[] = {{"~", "/home/u/"},       {"  ~/code  ", "/home/u/code"},
               {"~\\\\w", "/home/u/w"}, {"~//deep/x", "/home/u/deep/x"},
               {"~user/x", "~user/x"},  {"/abs", "/abs"},
               {"rel/x", "rel/x"}};
  for (const auto& c : cases)
    EXPECT_EQ(repo_path_expand(home, c.text), fs::path(c.path)) << c.text;
  // With no home folder known, the root folder takes its place.
  EXPECT_EQ(repo_home_dir([] { return std::optional<fs::path>(); }), fs::path("/"));
}

TEST_F(RepoRecordsTest, RootAndCloneTargets) {
  // A slash in a group name makes nested folders, while one in a repository name becomes an
  // underscore, so "team/backend" and "api/v2" give team/backend/api_v2 below the root.
  const std::string nested = group("team/backend");
  const std::string placed = group("placed");
  local(placed, "clone_dir", "/srv/placed");
  const std::string inner = repo("api/v2", "u1", {{"group_id", nested}});
  // As a folder name this would lead out of the clone root, so the row offers no target.
  const std::string dots = repo("..", "u2");
  const std::string gone = repo("lone", "u3", {{"group_id", "deleted-group"}});
  const std::string in_placed = repo("p", "u4", {{"group_id", placed}});
  const std::string cloned = repo("c", "u5");
  local(cloned, "local_path", "/elsewhere/c");

  const fs::path root = test_home() / "code";
  json l = list();
  EXPECT_EQ(l["root"], root.string());
  EXPECT_EQ(l["home"], test_home().string());
  EXPECT_EQ(row(inner)["clone_target"], (root / "team" / "backend" / "api_v2").string());
  EXPECT_EQ(row(dots)["clone_target"], nullptr);
  EXPECT_EQ(row(gone)["clone_target"], (root / "lone").string());
  EXPECT_EQ(row(gone)["group"], "");
  // The group's own folder replaces both the root and the group name in the path.
  EXPECT_EQ(row(in_placed)["clone_target"], "/srv/placed/p");
  EXPECT_EQ(row(cloned)["clone_target"], nullptr);

  json groups = l["groups"];
  // The id "deleted-group" adds no row of its own. In the rows, dir is what was set and may be
  // null; effective_dir is the folder that clones go to, worked out from the root and the group
  // name when dir is null.
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0]["name"], "placed");
  EXPECT_EQ(groups[0]["dir"], "/srv/placed");
  EXPECT_EQ(groups[0]["effective_dir"], "/srv/placed");
  EXPECT_EQ(groups[0]["count"], 1);
  EXPECT_EQ(groups[1]["dir"], nullptr);
  EXPECT_EQ(groups[1]["effective_dir"], (root / "team" / "backend").string());

  EXPECT_TRUE(bed_.state().with_settings([](Settings& s) { s.repo_root = "~/src"; }).ok());
  EXPECT_EQ(list()["root"], (test_home() / "src").string());
  // A blank setting counts as unset, so the root falls back to the code folder in the home folder.
  EXPECT_TRUE(bed_.state().with_settings([](Settings& s) { s.repo_root = "   "; }).ok());
  EXPECT_EQ(list()["root"], root.string());
}

TEST_F(RepoRecordsTest, RowsShowTheFolderStateAndTheHubsState) {
  gitops::testing::TempDir dirs;
  fs::create_directories(dirs / "plain");
  // An empty .git folder is enough for the "ok" state; no commit or real repository is needed.
  fs::create_directories(dirs / "work" / ".git");
  const std::string missing = repo("m", "u1"), plain = repo("p", "u2"), work = repo("w", "u3");
  const std::string relative = repo("r", "u4"), uncloned = repo("x", "u5");
  local(missing, "local_path", (dirs / "gone").string());
  local(plain, "local_path", (dirs / "plain").string());
  local(work, "local_path", (dirs / "work").string());
  // Written straight to the vault, because repo_set_local refuses a relative path.
  local(relative, "local_path", "work");
  // Seeds the hub with what earlier work could have left: a stale reading for a repository without
  // a folder, and entries for two ids that are no items. The listing below must clear the first
  // and drop the idle one of the other two.
  hub_.locked([&](RepoHubState& s) {
    s.states[uncloned].status = GitStatus{};
    s.states[uncloned].error = "old";
    s.states[uncloned].checked_at = 5;
    s.states["vanished"].checked_at = 1;
    s.states["vanished-running"].running = Op::kPull;
    s.last_fetch_at = 42;
  });

  json l = list();
  EXPECT_EQ(row(missing)["state"], "missing");
  EXPECT_EQ(row(plain)["state"], "not_repo");
  EXPECT_EQ(row(work)["state"], "ok");
  EXPECT_EQ(row(relative)["state"], "missing") << "a relative path names no folder here";
  const json x = row(uncloned);
  EXPECT_EQ(x["status"], nullptr);
  EXPECT_EQ(x["error"], nullptr);
  EXPECT_EQ(x["checked_at"], 5) << "only status, state and error are cleared";
  EXPECT_EQ(l["last_fetch_at"], 42);
  EXPECT_EQ(l["batch"], nullptr);
  ASSERT_TRUE(l["git_version"].is_string());
  EXPECT_EQ(l["git_error"], nullptr);
  hub_.locked([](RepoHubState& s) {
    EXPECT_FALSE(s.states.contains("vanished"));
    EXPECT_TRUE(s.states.contains("vanished-running")) << "a running repository's state stays";
  });

  const std::vector<std::string> members = {"id",     "name",           "url",        "group_id",
                                            "group",  "default_branch", "tags",       "auth_ref",
                                            "notes",  "updated_at",     "local_path", "auto_pull",
                                            "hidden", "clone_target",   "status",     "state",
                                            "error",  "last_op",        "running",    "checked_at"};
  std::vector<std::string> seen;
  for (auto it = x.begin(); it != x.end(); ++it)
    seen.push_back(it.key());
  std::sort(seen.begin(), seen.end());
  std::vector<std::string> sorted = members;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(seen, sorted);

  hub_.reset();
  l = list();
  EXPECT_EQ(l["last_fetch_at"], nullptr);
  EXPECT_TRUE(l["git_version"].is_string()) << "the git version survives a reset";
}

TEST_F(RepoRecordsTest, HttpsCredentialOnlyForTheIssuingHostOverHttps) {
  const std::string github =
      create("api_key", {{"name", "gh"}, {"provider", "GitHub"}, {"key", "  tok  "}});
  const std::string gitlab =
      create("api_key", {{"name", "gl"}, {"provider", "gitlab"}, {"key", "glt"}});
  const std::string gitee =
      create("api_key", {{"name", "ge"}, {"provider", "gitee"}, {"key", "get"}});
  const std::string note = create("note", {{"title", "n"}, {"body", "x"}});
  // A missing user means that no credential is expected. Gitee gets none even on its own host, and
  // the addresses over SSH and plain HTTP get none although the key fits the host.
  const struct {
    std::string url;
    std::optional<std::string> auth;
    std::optional<std::string> user;
  } cases[] = {{"https://github.com/me/r.git", github, "x-access-token"},
               {"https://gitlab.com/me/r.git", gitlab, "oauth2"},
               {"https://gitee.com/me/r.git", gitee, std::nullopt},
               {"git@github.com:me/r.git", github, std::nullopt},
               {"ssh://git@github.com/me/r.git", github, std::nullopt},
               {"http://github.com/me/r.git", github, std::nullopt},
               {"https://evil.example/me/r.git", github, std::nullopt},
               {"https://github.com/me/r.git", note, std::nullopt},
               {"https://github.com/me/r.git", "no-such-item", std::nullopt},
               {"https://github.com/me/r.git", std::nullopt, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url + " " + c.auth.value_or("-"));
    auto cred =
        bed_.state().with_vault([&](core::Vault& v) -> core::DbResult<std::optional<std::string>> {
          // An unusable reference reads as no credential and not as a vault error, which is why
          // with_vault must still succeed in each case.
          auto found = repo_https_credential(v, c.url, c.auth);
          if (!found)
            return std::optional<std::string>();
          // Two cases get this far, GitHub and GitLab. The GitHub key was stored with blanks
          // around it and must come back as "tok".
          EXPECT_EQ(found->password.view(), c.user == "x-access-token" ? "tok" : "glt");
          return std::optional<std::string>(found->username);
        });
    ASSERT_TRUE(cred.ok());
    EXPECT_EQ(*cred, c.user);
  }
}

}  // namespace
}  // namespace qm::app::testbed
