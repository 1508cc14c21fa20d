// Real HTTPS peers on loopback: the libcurl listing against a local server with its own CA,
// and git sending the stored credential to an HTTPS remote.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include "qm/core/util/base64.h"
#include "qm/gitops/clone.h"
#include "qm/gitops/remote_list.h"
#include "support/https_fixture.h"
#include "support/test_env.h"

namespace qm::gitops {
namespace {

using nlohmann::json;
using testing::CannedResponse;
using testing::ReceivedRequest;

// The number of elements is what matters to the paging: 100 make a full page, 3 a short one.
std::string repos(int n) {
  json a = json::array();
  for (int i = 0; i < n; ++i) {
    a.push_back({{"name", "r" + std::to_string(i)},
                 {"full_name", "me/r" + std::to_string(i)},
                 {"ssh_url", "git@github.com:me/r.git"},
                 {"clone_url", "https://github.com/me/r.git"}});
  }
  return a.dump();
}

class HttpsPeer : public ::testing::Test {
 protected:
  HttpsOptions options_for(const testing::HttpsFixture& f) {
    HttpsOptions o;
    o.ca_file = f.ca_file().string();
    const std::string to = "127.0.0.1:" + std::to_string(f.port());
    for (const char* host : {"api.github.com", "gitlab.com", "gitee.com", "ghe.test"})
      o.connect_to.push_back(std::string(host) + ":443:" + to);
    return o;
  }
  // Fresh for each test, so the keys, certificates and clone folder of one test don't meet those
  // of another.
  testing::TempDir tmp_;
};

TEST_F(HttpsPeer, ListingPagesThroughTheRealClient) {
  testing::HttpsFixture f(tmp_ / "tls", {"api.github.com", "ghe.test"},
                          [](const ReceivedRequest& r) {
                            // The closing & is needed to tell the pages apart: "per_page=100&"
                            // also contains "page=1", but not "page=1&".
                            if (r.target.find("page=1&") != std::string::npos)
                              return CannedResponse{200, repos(100), {}};
                            return CannedResponse{200, repos(3), {}};
                          });
  ASSERT_TRUE(f.ok());
  auto rows = remote_repo_list(GitHost::kGitHub, std::nullopt, SecretString("tok"), options_for(f));
  ASSERT_TRUE(rows.ok()) << remote_list_error_text(rows.error());
  // 100 rows from the full page plus 3 from the short one, which also ends the paging after two
  // requests.
  EXPECT_EQ(rows->size(), 103u);
  auto seen = f.requests();
  ASSERT_EQ(seen.size(), 2u);
  // Header names are looked up in lower case because the fixture stores them that way.
  EXPECT_EQ(seen[0].headers["host"], "api.github.com");
  EXPECT_EQ(seen[0].headers["authorization"], "Bearer tok");
  EXPECT_EQ(seen[0].headers["user-agent"], "Quivermarsh/0.5.0");
  EXPECT_TRUE(seen[1].target.starts_with("/user/repos?per_page=100&page=2&"));
}

TEST_F(HttpsPeer, RedirectsOversizedBodiesAndUntrustedServers) {
  testing::HttpsFixture f(
      tmp_ / "tls", {"ghe.test", "gitlab.com", "gitee.com"}, [](const ReceivedRequest& r) {
        // Only the ghe.test base leads to an /api/v3 path. Requests for the other two hosts fall
        // through to the large body.
        if (r.target.starts_with("/api/v3/user/repos"))
          return CannedResponse{302, "", {"Location: https://elsewhere.test/steal"}};
        return CannedResponse{200, "[" + std::string(64 * 1024, ' ') + "]", {}};
      });
  ASSERT_TRUE(f.ok());
  auto moved =
      remote_repo_list(GitHost::kGitHub, "https://ghe.test", SecretString("tok"), options_for(f));
  ASSERT_FALSE(moved.ok());
  // The 302 itself is reported, which shows that the Location was not followed with the token.
  EXPECT_EQ(remote_list_error_text(moved.error()), "GitHub 返回错误 302");
  EXPECT_EQ(f.requests().size(), 1u);

  HttpsOptions small = options_for(f);
  // The body is 65538 bytes of valid JSON, an empty array padded with blanks, so nothing but this
  // cap can make the listing fail. The failure is reported like an unreadable body.
  small.max_body = 1024;
  auto big = remote_repo_list(GitHost::kGitLab, std::nullopt, SecretString("tok"), small);
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error(), RemoteListError::decode(GitHost::kGitLab));

  HttpsOptions system_store = options_for(f);
  // Without the file the fixture's CA is unknown to the client. The certificate does name
  // gitee.com, so the issuer is the only reason left to refuse it.
  system_store.ca_file.reset();
  auto untrusted =
      remote_repo_list(GitHost::kGitee, std::nullopt, SecretString("tok-secret"), system_store);
  ASSERT_FALSE(untrusted.ok());
  const std::string text = remote_list_error_text(untrusted.error());
  EXPECT_TRUE(text.starts_with("连不上 Gitee：")) << text;
  // Gitee takes the token in the query string, so an error text that quoted the request address
  // would show it. Neither the token nor the path may appear.
  EXPECT_EQ(text.find("tok-secret"), std::string::npos);
  EXPECT_EQ(text.find("/api/v5"), std::string::npos);
}

// git asks for credentials after a 401; the helper must hand over the stored password byte for
// byte, and nothing of it may appear on git's command line.
TEST_F(HttpsPeer, GitSendsTheStoredCredentialUnchanged) {
  testing::HttpsFixture f(tmp_ / "tls", {"git.test"}, [](const ReceivedRequest& r) {
    // The 401 makes git look for a credential and try again. The 403 then ends the clone, so no
    // real repository has to be served.
    if (r.headers.count("authorization") == 0)
      return CannedResponse{401, "", {"WWW-Authenticate: Basic realm=\"t\""}};
    return CannedResponse{403, "", {}};
  });
  ASSERT_TRUE(f.ok());
  ::setenv("GIT_SSL_CAINFO", f.ca_file().c_str(), 1);
  // After C++ unescaping this holds real backslashes, a quote, a dollar sign, backquotes and
  // spaces, which a shell or an escape-reading helper would change.
  const std::string password = "p\\a's $HOME `x` \\n sp ace";
  const std::string url = "https://127.0.0.1:" + std::to_string(f.port()) + "/team/app.git";
  // The scope carries the port, since git matches a credential against host and port together.
  HttpsCredential cred{"https://127.0.0.1:" + std::to_string(f.port()), "x-access-token",
                       SecretString(password)};
  RepoOutcome r = repo_clone(url, tmp_ / "clone", GitAuth{&cred, false, {}}, nullptr);
  ::unsetenv("GIT_SSL_CAINFO");
  EXPECT_EQ(r.kind, RepoOutcome::Kind::kFailed);
  EXPECT_EQ(r.message.find(password), std::string::npos);
  // Keeps the last Authorization header seen. If git never sent one, this stays empty and the
  // check for "Basic " fails.
  std::string sent;
  for (const auto& req : f.requests()) {
    auto it = req.headers.find("authorization");
    if (it != req.headers.end())
      sent = it->second;
  }
  ASSERT_TRUE(sent.starts_with("Basic ")) << sent;
  // Skips the six characters of "Basic "; the rest decodes to user, colon and password.
  auto decoded = base64_decode(sent.substr(6));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(std::string(decoded->begin(), decoded->end()), "x-access-token:" + password);
}

}  // namespace
}  // namespace qm::gitops
