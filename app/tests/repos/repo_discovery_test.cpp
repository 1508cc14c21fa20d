// repo_scan and repo_inspect over real working copies in a temporary tree, and
// repo_remote_list against the HTTPS fixture standing in for GitLab and GitHub.
#include <gtest/gtest.h>

#include "qm/core/util/text.h"
#include "repo_test_bed.h"
#include "support/https_fixture.h"

namespace qm::app::testbed {
namespace {

// Runs folder scanning and hosted project listing as whole commands and compares their JSON
// answers. The scan tests lay out real git working copies, store repositories, and check that the
// rows carry remote, branch, name, group and the stored repository they match. The listing tests
// start a local HTTPS server, register services whose connections lead to it, and check rows, the
// token header and the refusals. Repositories and keys have to be stored before the command runs,
// because the answer is worked out against them.
class RepoScanTest : public RepoTest {
 protected:
  // The clone comes from the local remote, so it has a commit and a checked-out branch without any
  // network. Origin is rewritten afterwards; cloning straight from the given address would need
  // the real host.
  fs::path clone_with_origin(const fs::path& dir, const std::string& origin) {
    git({}, {"clone", "-q", remote_.url(), dir.string()});
    git(dir, {"remote", "set-url", "origin", origin});
    return dir;
  }

  // Has to stay above remote_, whose initializer already uses this folder; members are initialized
  // in declaration order.
  TempDir tmp_;
  gitops::testing::RemoteRepo remote_ = make_remote(tmp_.path(), "remote");
};

TEST_F(RepoScanTest, WorkingCopiesAreSortedNamedAndMatched) {
  const fs::path root = tmp_ / "root";
  // The two origins differ in scheme, letter case and the ".git" ending, yet both are expected to
  // match the same stored repository.
  const fs::path c = clone_with_origin(root / "c", "https://github.com/Team/Sub/App");
  const fs::path a = clone_with_origin(root / "a", "git@github.com:team/sub/app.git");
  const fs::path b = root / "b";
  git({}, {"init", "-q", b.string()});
  // This clone lies three levels down and the next one two, both within the depth limit, so their
  // absence from the expected rows comes from the node_modules and dot-folder names.
  git({}, {"init", "-q", (root / "lib" / "node_modules" / "dep").string()});
  git({}, {"init", "-q", (root / ".hidden" / "h").string()});
  // The link leads back to a, which is expected in a single row, so the scan must not report a
  // clone a second time through a symlink.
  fs::create_directory_symlink(a, root / "link");
  // Four levels down is found, five is past the limit, and a clone inside a clone is its own.
  const fs::path four = root / "x" / "y" / "z" / "four";
  git({}, {"init", "-q", four.string()});
  git({}, {"init", "-q", (root / "x" / "y" / "z" / "w" / "five").string()});
  // No row is expected for c/inner: once c is found as a working copy, the scan does not list what
  // lies inside it.
  git({}, {"init", "-q", (c / "inner").string()});
  // Both stored with that remote; the first in list order is the match.
  const std::string first = repo("first", "https://github.com/team/sub/app.git");
  repo("second", "https://github.com/team/sub/app");
  // Makes c the recorded folder of "first". Clone a matches the same repository but sits
  // elsewhere, so "linked" is true for c and false for a.
  local(first, "local_path", c.string());

  // A remote path such as Team/Sub/App splits at its last slash into group "Team/Sub" and name
  // "App", keeping its letter case. Without a remote, the folder name becomes the name and the
  // group is empty.
  const json rows = ok("repo_scan", {{"root", root.string()}});
  // The branch of a fresh "git init" depends on the git configuration of the machine, so those two
  // values are copied from the answer itself. The size checks keep a short answer from being
  // indexed past its end; it then fails in the comparison, which prints the rows.
  const json expected = json::array({
      {{"path", a.string()},
       {"remote_url", "git@github.com:team/sub/app.git"},
       {"branch", "main"},
       {"name", "app"},
       {"group", "team/sub"},
       {"matched_id", first},
       {"matched_name", "first"},
       {"linked", false}},
      {{"path", b.string()},
       {"remote_url", nullptr},
       {"branch", rows.size() > 1 ? rows[1]["branch"] : json()},
       {"name", "b"},
       {"group", ""},
       {"matched_id", nullptr},
       {"matched_name", nullptr},
       {"linked", false}},
      {{"path", c.string()},
       {"remote_url", "https://github.com/Team/Sub/App"},
       {"branch", "main"},
       {"name", "App"},
       {"group", "Team/Sub"},
       {"matched_id", first},
       {"matched_name", "first"},
       {"linked", true}},
      {{"path", four.string()},
       {"remote_url", nullptr},
       {"branch", rows.size() > 3 ? rows[3]["branch"] : json()},
       {"name", "four"},
       {"group", ""},
       {"matched_id", nullptr},
       {"matched_name", nullptr},
       {"linked", false}},
  });
  EXPECT_EQ(rows, expected) << rows.dump(1);

  EXPECT_EQ(ok("repo_scan", {{"root", a.string()}}).size(), 1u) << "a root that is a clone";
  EXPECT_EQ(ok("repo_inspect", {{"path", a.string()}}),
            (json{{"path", a.string()},
                  {"is_repo", true},
                  {"remote_url", "git@github.com:team/sub/app.git"},
                  {"branch", "main"}}));
  // A path that does not exist is a normal answer with is_repo false, whereas repo_scan refuses
  // such a root.
  EXPECT_EQ(ok("repo_inspect", {{"path", (root / "none").string()}})["is_repo"], false);
}

TEST_F(RepoScanTest, ARootThatIsNoFolderIsRefused) {
  qm::test::write_file(tmp_ / "file", "x");
  // A missing path and a regular file get the same refusal, which names the path.
  for (const fs::path& root : {tmp_ / "missing", tmp_ / "file"})
    EXPECT_EQ(call("repo_scan", {{"root", root.string()}}),
              err(ErrorCode::kBadRequest, "目录不存在：" + root.string()));
}

// A folder text that stays relative after "~" is expanded would be read against the program's
// working folder: both commands refuse it, naming it.
TEST_F(RepoScanTest, ARelativeFolderIsRefused) {
  for (const char* text : {"code", "~code", "../repos", "  ./x  "}) {
    SCOPED_TRACE(text);
    // The refusal quotes the trimmed text: "  ./x  " is reported as "./x".
    const std::string shown = std::string(trim_white_space(text));
    const json refused = err(ErrorCode::kBadRequest, "路径必须是绝对路径：" + shown);
    EXPECT_EQ(call("repo_scan", {{"root", text}}), refused);
    EXPECT_EQ(call("repo_inspect", {{"path", text}}), refused);
  }
}

// The listing's hosts point at the fixture; the fixture answers GitLab's project list, or
// refuses every token when `refuse` is set.
class RepoRemoteListTest : public RepoTest {
 protected:
  // The handler gives the same answer whatever path is requested, and reads refuse_ and projects_
  // through this at each request, so a test can change them after the server has started.
  RepoRemoteListTest()
      : server_(tmp_ / "tls", {"gl.test", "api.github.com"},
                [this](const gitops::testing::ReceivedRequest&) {
                  if (refuse_)
                    return gitops::testing::CannedResponse{401, "{}", {}};
                  return gitops::testing::CannedResponse{200, projects_.dump(), {}};
                }),
        listing_(RepoDeps{.state = bed_.state(),
                          .hub = hub_,
                          .events = bed_.backend().events(),
                          .notifier = *bed_.backend().states().find<ChangeNotifier>(),
                          .states = bed_.backend().states(),
                          .dialogs = dialogs_,
                          .log = bed_.log(),
                          .home = [] { return gitops::testing::test_home(); },
                          .hosting = hosting()}) {
    // Has to happen before a test calls repo_remote_list, since these services carry the options
    // that lead to the fixture.
    bed_.backend().states().manage<RepoServices>(listing_);
  }

  // Called while listing_ is being initialized, so server_ must already have its port and CA file.
  // Each connect_to entry reads as host, port, replacement host, replacement port: requests keep
  // their host names and port 443, while the connection goes to the fixture on loopback.
  gitops::HttpsOptions hosting() {
    gitops::HttpsOptions options;
    options.ca_file = server_.ca_file().string();
    const std::string port = std::to_string(server_.port());
    options.connect_to = {"gl.test:443:127.0.0.1:" + port, "api.github.com:443:127.0.0.1:" + port};
    return options;
  }
  // Builds one entry of the project list. Both the SSH and the web address are derived from the
  // path, so a stored repository can match through either; "visibility" is what the row's
  // "private" flag is checked against.
  static json project(const std::string& path) {
    return {{"path", path},
            {"namespace", {{"full_path", "grp"}}},
            {"path_with_namespace", "grp/" + path},
            {"ssh_url_to_repo", "git@gl.test:grp/" + path + ".git"},
            {"http_url_to_repo", "https://gl.test/grp/" + path + ".git"},
            {"default_branch", "main"},
            {"description", nullptr},
            {"visibility", "private"},
            {"archived", false},
            {"last_activity_at", "2026-01-02T03:04:05Z"}};
  }

  // The declaration order matters from here on: server_ keeps its TLS files in this folder, its
  // handler reads refuse_ and projects_, and listing_ is built from the port and CA file of
  // server_.
  TempDir tmp_;
  bool refuse_ = false;
  json projects_ = json::array({project("app"), project("other")});
  gitops::testing::HttpsFixture server_;
  RepoServices listing_;
};

TEST_F(RepoRemoteListTest, RowsAreMarkedByEitherAddress) {
  ASSERT_TRUE(server_.ok());
  // The spaces around the key and the capitals in the provider are deliberate: the key must reach
  // the server trimmed, and the provider must be recognized in another letter case.
  const std::string key = create(
      "api_key",
      {{"name", "gl"}, {"provider", "GitLab"}, {"key", " tok "}, {"base_url", "https://gl.test"}});
  // The project's web address without ".git" names the same repository as its SSH address.
  repo("stored", "https://gl.test/grp/app");
  const json rows = ok("repo_remote_list", {{"credentialId", key}});
  ASSERT_EQ(rows.size(), 2u) << rows.dump();
  EXPECT_EQ(rows[0]["full_name"], "grp/app");
  EXPECT_EQ(rows[0]["exists"], true);
  EXPECT_EQ(rows[0]["private"], true);
  EXPECT_EQ(rows[1]["full_name"], "grp/other");
  EXPECT_EQ(rows[1]["exists"], false);
  const auto requests = server_.requests();
  // Stops the test before the first request is indexed when nothing was received.
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].headers.at("private-token"), "tok");
}

TEST_F(RepoRemoteListTest, RefusalsAndHostingFailures) {
  ASSERT_TRUE(server_.ok());
  // This item has both faults, a provider that hosts no repositories and no key, so the message
  // shows which check runs first.
  const std::string not_hosting = create("api_key", {{"name", "ai"}, {"provider", "openai"}});
  // A key of spaces alone counts as not filled in.
  const std::string blank_key =
      create("api_key", {{"name", "gh"}, {"provider", "github"}, {"key", "   "}});
  const std::string github =
      create("api_key", {{"name", "gh2"}, {"provider", "github"}, {"key", "t"}});
  const std::string gitlab = create(
      "api_key",
      {{"name", "gl"}, {"provider", "gitlab"}, {"key", "t"}, {"base_url", "https://gl.test/"}});
  const std::string provider_text = "请选择服务商为 GitHub、GitLab 或 Gitee 的 API Key";
  EXPECT_EQ(call("repo_remote_list", {{"credentialId", not_hosting}}),
            err(ErrorCode::kBadRequest, provider_text))
      << "the provider is checked before the missing key";
  EXPECT_EQ(call("repo_remote_list", {{"credentialId", blank_key}}),
            err(ErrorCode::kBadRequest, "这个 API Key 没有填写 Key"));
  EXPECT_EQ(call("repo_remote_list", {{"credentialId", "no-such-item"}})["err"]["code"],
            "not_found");
  // Has to stay before the calls below, which do reach the fixture and would be recorded there.
  EXPECT_TRUE(server_.requests().empty()) << "no request before the checks pass";

  // From here the fixture answers 401, which both providers must report as an invalid or expired
  // token.
  refuse_ = true;
  EXPECT_EQ(call("repo_remote_list", {{"credentialId", github}}),
            err(ErrorCode::kHosting, "Token 无效或已过期"));
  // An item with its own base_url gets that address added to the message, exactly as stored with
  // its trailing slash; the GitHub item above has none and gets the bare text.
  EXPECT_EQ(call("repo_remote_list", {{"credentialId", gitlab}}),
            err(ErrorCode::kHosting, "Token 无效或已过期（服务器地址 https://gl.test/）"));
}

}  // namespace
}  // namespace qm::app::testbed
