// Remote repository listing over a scripted transport: request shapes, paging, status mapping
// and row mapping per host.
#include "qm/gitops/remote_list.h"

#include <gtest/gtest.h>

#include <deque>
#include <nlohmann/json.hpp>

namespace qm::gitops {
namespace {

using nlohmann::json;

// Stands in for the network: each request is recorded and answered from the front of a queue, so
// tests script the pages in the order they will be asked for.
class ScriptedTransport : public HttpTransport {
 public:
  // The request is borrowed for this call only, so its text is copied for checks that run after
  // the listing has returned.
  Result<HttpResponse, HttpFailure> get(const HttpRequest& request) override {
    urls.emplace_back(request.url.view());
    std::vector<std::string> h;
    for (const auto& x : request.headers)
      h.emplace_back(x.view());
    // Pushed even when the request has no headers, so headers[i] always belongs to urls[i].
    headers.push_back(std::move(h));
    // An unscripted request gets an empty page, which is short and ends the paging. Tests that
    // look only at the first address need no script.
    if (answers.empty())
      return HttpResponse{200, "[]"};
    auto a = std::move(answers.front());
    answers.pop_front();
    return a;
  }
  void answer(long status, std::string body) { answers.push_back(HttpResponse{status, body}); }
  void fail(HttpFailure f) { answers.push_back(std::move(f)); }

  std::deque<Result<HttpResponse, HttpFailure>> answers;
  std::vector<std::string> urls;
  std::vector<std::vector<std::string>> headers;
};

// A complete GitHub row. Tests remove or retype a single field of it to see the effect of that
// field alone.
json github_repo(int i) {
  return {{"name", "r" + std::to_string(i)},
          {"full_name", "me/r" + std::to_string(i)},
          {"owner", {{"login", "me"}}},
          {"ssh_url", "git@github.com:me/r.git"},
          {"clone_url", "https://github.com/me/r.git"},
          {"default_branch", "main"},
          {"description", ""},
          {"private", true},
          {"fork", false},
          {"archived", true},
          {"pushed_at", "2024-01-02T03:04:05Z"}};
}

// With skip_every set, rows 0, skip_every, 2 * skip_every and so on lose ssh_url, which makes the
// mapping drop them. page_of(100, 10) still has 100 elements but only 90 usable ones.
std::string page_of(int n, int skip_every = 0) {
  json a = json::array();
  for (int i = 0; i < n; ++i) {
    json r = github_repo(i);
    // Zero is tested first because it means no skipping, and i % 0 is undefined.
    if (skip_every != 0 && i % skip_every == 0)
      r.erase("ssh_url");
    a.push_back(r);
  }
  return a.dump();
}

const SecretString kToken("tok-123");

TEST(RemoteRepoList, GitHubAddressesFromTheBase) {
  const std::string q =
      "/user/"
      "repos?per_page=100&page=1&sort=full_name&affiliation=owner%2Ccollaborator%2Corganization_"
      "member";
  struct Case {
    const char* name;
    // The base address as the user typed it. Absent and blank both stand for the public service.
    std::optional<std::string_view> base;
    std::string url;
  } cases[] = {
      {"absent", std::nullopt, "https://api.github.com" + q},
      {"blank", "  ", "https://api.github.com" + q},
      {"server_with_slash", " https://ghe.test/ ", "https://ghe.test/api/v3" + q},
      {"api_v3_kept", "https://ghe.test/api/v3/", "https://ghe.test/api/v3" + q},
      {"public_api", "https://api.github.com", "https://api.github.com" + q},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTransport t;
    ASSERT_TRUE(remote_repo_list(GitHost::kGitHub, c.base, kToken, t).ok());
    ASSERT_EQ(t.urls.size(), 1u);
    EXPECT_EQ(t.urls[0], c.url);
    EXPECT_EQ(t.headers[0], (std::vector<std::string>{"Authorization: Bearer tok-123",
                                                      "Accept: application/vnd.github+json",
                                                      "X-GitHub-Api-Version: 2022-11-28"}));
  }
}

TEST(RemoteRepoList, GitLabAndGiteeAddresses) {
  const std::string q =
      "/api/v4/projects?membership=true&per_page=100&page=1&order_by=path&sort=asc";
  // Both spellings must lead to the same address, so /api/v4 is added only where it is missing.
  for (auto base : {"https://gl.test/api/v4/", "https://gl.test"}) {
    SCOPED_TRACE(base);
    ScriptedTransport t;
    ASSERT_TRUE(remote_repo_list(GitHost::kGitLab, base, kToken, t).ok());
    EXPECT_EQ(t.urls[0], "https://gl.test" + q);
    EXPECT_EQ(t.headers[0], std::vector<std::string>{"PRIVATE-TOKEN: tok-123"});
  }
  ScriptedTransport t;
  ASSERT_TRUE(remote_repo_list(GitHost::kGitLab, std::nullopt, kToken, t).ok());
  EXPECT_EQ(t.urls[0], "https://gitlab.com" + q);

  ScriptedTransport g;
  // The Gitee listing ignores the base, so even a plain http one neither changes the address nor
  // causes a refusal.
  ASSERT_TRUE(
      remote_repo_list(GitHost::kGitee, "http://ignored.example", SecretString("a b&c"), g).ok());
  // The token travels in the query here, so it has to be percent-encoded. A bare & in "a b&c"
  // would end the token and start another parameter.
  EXPECT_EQ(g.urls[0],
            "https://gitee.com/api/v5/user/"
            "repos?access_token=a%20b%26c&per_page=100&page=1&sort=full_name");
  EXPECT_TRUE(g.headers[0].empty());
}

TEST(RemoteRepoList, PlainHttpBaseIsRefusedBeforeAnyRequest) {
  ScriptedTransport t;
  auto r = remote_repo_list(GitHost::kGitLab, "http://gl.test", kToken, t);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(remote_list_error_text(r.error()), "连不上 GitLab：只支持 https 地址");
  // The scheme is checked before the transport is used; a refusal after the first request would
  // come too late, with the token already sent.
  EXPECT_TRUE(t.urls.empty());
}

TEST(RemoteRepoList, PagingStopsOnShortPageOrAfterThirty) {
  ScriptedTransport one;
  one.answer(200, page_of(37));
  auto a = remote_repo_list(GitHost::kGitHub, std::nullopt, kToken, one);
  ASSERT_TRUE(a.ok());
  // 37 is below the page size of 100, so no second page is asked for.
  EXPECT_EQ(a->size(), 37u);
  EXPECT_EQ(one.urls.size(), 1u);

  ScriptedTransport full;
  full.answer(200, page_of(100, 10));  // ten elements skipped, still a full page
  full.answer(200, page_of(5));
  auto b = remote_repo_list(GitHost::kGitHub, std::nullopt, kToken, full);
  ASSERT_TRUE(b.ok());
  // 90 usable rows of the first page plus 5 of the second. Paging has to count the elements
  // received, not the rows kept, or 90 would look like a short page and the second would be lost.
  EXPECT_EQ(b->size(), 95u);
  ASSERT_EQ(full.urls.size(), 2u);
  EXPECT_NE(full.urls[1].find("&page=2&"), std::string::npos);

  ScriptedTransport many;
  // One more page than the limit, so that the limit of 30 ends the run and not an empty script: 30
  // * 100 = 3000 rows.
  for (int i = 0; i < 31; ++i)
    many.answer(200, page_of(100));
  auto c = remote_repo_list(GitHost::kGitHub, std::nullopt, kToken, many);
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c->size(), 3000u);
  EXPECT_EQ(many.urls.size(), 30u);
}

TEST(RemoteRepoList, StatusAndBodyFailures) {
  struct Case {
    const char* name;
    GitHost host;
    long status;
    std::string body;
    // The user-facing text expected for the status and body of the row.
    std::string text;
  } cases[] = {
      {"unauthorized", GitHost::kGitHub, 401, "", "Token 无效或已过期"},
      {"forbidden_message", GitHost::kGitHub, 403, R"({"message":"API rate limit exceeded"})",
       "Token 没有读取仓库列表的权限，或请求过于频繁：API rate limit exceeded"},
      {"too_many_not_json", GitHost::kGitee, 429, "<html>",
       "Token 没有读取仓库列表的权限，或请求过于频繁：429"},
      {"forbidden_number_message", GitHost::kGitLab, 403, R"({"message":5})",
       "Token 没有读取仓库列表的权限，或请求过于频繁：403"},
      {"server_error", GitHost::kGitLab, 500, "", "GitLab 返回错误 500"},
      {"redirect_not_followed", GitHost::kGitHub, 302, "", "GitHub 返回错误 302"},
      {"object_body", GitHost::kGitHub, 200, R"({"a":1})", "无法解析 GitHub 返回的数据"},
      {"truncated_body", GitHost::kGitee, 200, R"([{"path":)", "无法解析 Gitee 返回的数据"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTransport t;
    t.answer(200, page_of(100));  // rows of an earlier page are dropped on failure
    t.answer(c.status, c.body);
    auto r = remote_repo_list(c.host, std::nullopt, kToken, t);
    ASSERT_FALSE(r.ok());
    // 403 and 429 share one text, ended by the server's message when the body is JSON and the
    // message is a string. Otherwise, as with "<html>" or {"message":5}, the status number takes
    // its place. Redirects count as plain errors.
    EXPECT_EQ(remote_list_error_text(r.error()), c.text);
  }
  ScriptedTransport big;
  // An oversized answer is reported as undecodable data and not as a network problem, and its
  // message "x" is dropped.
  big.fail(HttpFailure{HttpFailure::Kind::kTooLarge, "x"});
  EXPECT_EQ(remote_repo_list(GitHost::kGitHub, std::nullopt, kToken, big).error(),
            RemoteListError::decode(GitHost::kGitHub));
}

TEST(RemoteRepoList, NetworkMessagesNeverHoldAddressOrToken) {
  ScriptedTransport t;
  // The message holds the token twice, inside the request address and on its own. The whole
  // address has to be masked, not just the token in it, hence exactly two groups of stars in the
  // result.
  t.fail(HttpFailure{HttpFailure::Kind::kNetwork,
                     "failed https://gitee.com/api/v5/user/repos?access_token=tok-123&per_page=100"
                     "&page=1&sort=full_name with tok-123"});
  auto r = remote_repo_list(GitHost::kGitee, std::nullopt, kToken, t);
  ASSERT_FALSE(r.ok());
  const std::string text = remote_list_error_text(r.error());
  EXPECT_EQ(text, "连不上 Gitee：failed *** with ***");
}

TEST(RemoteRepoFromJson, MappingPerHost) {
  auto gh = remote_repo_from_json(GitHost::kGitHub, github_repo(1).dump());
  ASSERT_TRUE(gh.has_value());
  // An empty description stays an empty string for GitHub, while the GitLab and Gitee rows below
  // turn it into nullopt.
  EXPECT_EQ(*gh, (RemoteRepo{"r1", "me", "me/r1", "git@github.com:me/r.git",
                             "https://github.com/me/r.git", "main", "", true, false, true,
                             "2024-01-02T03:04:05Z", false}));

  json gl = {{"path", "app"},
             {"path_with_namespace", "grp/sub/app"},
             {"namespace", {{"full_path", "grp/sub"}}},
             {"ssh_url_to_repo", "git@gl:grp/sub/app.git"},
             {"http_url_to_repo", "https://gl/grp/sub/app.git"},
             {"default_branch", ""},
             {"description", ""},
             {"visibility", "internal"},
             {"forked_from_project", nullptr},
             {"archived", false},
             {"last_activity_at", "t"}};
  auto l = remote_repo_from_json(GitHost::kGitLab, gl.dump());
  ASSERT_TRUE(l.has_value());
  // "internal" counts as private, and a null forked_from_project means the row is no fork. The
  // empty default_branch is kept as it is.
  EXPECT_EQ(*l, (RemoteRepo{"app", "grp/sub", "grp/sub/app", "git@gl:grp/sub/app.git",
                            "https://gl/grp/sub/app.git", "", std::nullopt, true, false, false, "t",
                            false}));
  // Both changes stay in gl, so the GitLab skip case further down starts from this public fork.
  gl["visibility"] = "public";
  gl["forked_from_project"] = {{"id", 1}};
  auto l2 = remote_repo_from_json(GitHost::kGitLab, gl.dump());
  EXPECT_FALSE(l2->is_private);
  EXPECT_TRUE(l2->fork);

  json ge = {{"path", "p"},
             {"full_name", "o/p"},
             {"namespace", {{"path", "o"}}},
             {"ssh_url", "git@gitee.com:o/p.git"},
             {"description", ""},
             {"private", true},
             {"fork", "yes"},
             {"archived", true},
             {"default_branch", 5}};
  auto e = remote_repo_from_json(GitHost::kGitee, ge.dump());
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(*e, (RemoteRepo{"p", "o", "o/p", "git@gitee.com:o/p.git", "https://gitee.com/o/p.git",
                            std::nullopt, std::nullopt, true, false, false, std::nullopt, false}));

  // Rows that must be dropped whole, since a field the mapping requires is missing or the text is
  // no JSON object.
  struct Skip {
    const char* name;
    GitHost host;
    std::string json;
  } skips[] = {
      {"github_without_ssh_url", GitHost::kGitHub,
       [] {
         auto j = github_repo(1);
         j.erase("ssh_url");
         return j.dump();
       }()},
      {"gitlab_without_http_url", GitHost::kGitLab,
       [&] {
         // Works on a copy, so the field is missing for this case only.
         auto j = gl;
         j.erase("http_url_to_repo");
         return j.dump();
       }()},
      {"name_not_text", GitHost::kGitHub,
       [] {
         auto j = github_repo(1);
         // The name is required, so a wrong type drops the row, unlike the optional fields above.
         j["name"] = 1;
         return j.dump();
       }()},
      {"not_an_object", GitHost::kGitee, "[1,2]"},
      {"not_json", GitHost::kGitee, "{"},
  };
  for (const auto& s : skips) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(remote_repo_from_json(s.host, s.json), std::nullopt);
  }
}

}  // namespace
}  // namespace qm::gitops
