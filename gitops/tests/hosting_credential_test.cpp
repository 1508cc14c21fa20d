// Which remote gets a hosting token.
#include "qm/gitops/hosting_credential.h"

#include <gtest/gtest.h>

namespace qm::gitops {
namespace {

// Each row pairs a stored token with a remote address. The rows without a scope are the ones where
// the token has to stay home: a foreign host, plain http, ssh, an http base, Gitee, or a key of
// blanks.
TEST(HttpsCredentialFor, OnlyTheIssuingHostOverHttps) {
  struct Case {
    const char* name;
    GitHost host;
    std::optional<std::string> base;
    const char* key;
    const char* remote;
    // Expected url of the credential, which is scheme and host without the path. A nullopt means
    // no credential may come back, and user is then not compared.
    std::optional<std::string> scope;
    const char* user;
  } cases[] = {
      {"github", GitHost::kGitHub, std::nullopt, " ghp_1 ", "https://GitHub.com/me/app.git",
       "https://github.com", "x-access-token"},
      {"gitlab", GitHost::kGitLab, std::nullopt, "glpat", "https://gitlab.com/g/a",
       "https://gitlab.com", "oauth2"},
      {"self_hosted", GitHost::kGitLab, "https://gl.corp.example/api/v4", "k",
       "https://gl.corp.example/g/a.git", "https://gl.corp.example", "oauth2"},
      {"blank_base_is_public", GitHost::kGitHub, "  ", "k", "https://github.com/x",
       "https://github.com", "x-access-token"},
      {"other_host", GitHost::kGitHub, std::nullopt, "k", "https://evil.example/me/app",
       std::nullopt, ""},
      {"public_host_with_self_hosted_item", GitHost::kGitLab, "https://gl.corp.example", "k",
       "https://gitlab.com/g/a", std::nullopt, ""},
      {"plain_http", GitHost::kGitHub, std::nullopt, "k", "http://github.com/me/app", std::nullopt,
       ""},
      {"ssh", GitHost::kGitHub, std::nullopt, "k", "git@github.com:me/app.git", std::nullopt, ""},
      {"http_base", GitHost::kGitLab, "http://gl.corp.example", "k", "http://gl.corp.example/a/b",
       std::nullopt, ""},
      {"gitee", GitHost::kGitee, std::nullopt, "k", "https://gitee.com/a/b", std::nullopt, ""},
      {"empty_key", GitHost::kGitHub, std::nullopt, "  ", "https://github.com/a/b", std::nullopt,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostingToken token{c.host, c.base, SecretString(c.key)};
    auto cred = https_credential_for(c.remote, token);
    // A mismatch ends the test here, so *c.scope below is read only when both sides hold a value.
    ASSERT_EQ(cred.has_value(), c.scope.has_value());
    if (!cred)
      continue;
    EXPECT_EQ(cred->url, *c.scope);
    EXPECT_EQ(cred->username, c.user);
    std::string_view key = c.key;
    // The password has to be the key without its outer blanks. For " ghp_1 " one character goes in
    // front, then 6 - 4 - 1 = 1 behind, which leaves "ghp_1". An all-blank key would find no
    // position here, but its row has already left through the continue.
    key.remove_prefix(key.find_first_not_of(' '));
    key.remove_suffix(key.size() - key.find_last_not_of(' ') - 1);
    EXPECT_EQ(cred->password.view(), key);
  }
}

}  // namespace
}  // namespace qm::gitops
