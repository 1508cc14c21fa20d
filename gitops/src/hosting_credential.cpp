// gitops/hosting_credential.cpp — matching a token's issuer with a remote's host.
#include "qm/gitops/hosting_credential.h"

#include "qm/core/util/text.h"
#include "qm/gitops/remote_address.h"
#include "text.h"

namespace qm::gitops {

namespace {

// "https://host[:port]" of the provider, from the item's base address or the public host.
std::optional<std::string> issuer_scope(const HostingToken& token) {
  // A base address that is not blank takes precedence over the public host, which covers
  // self-hosted servers.
  if (token.base_url && !trim_white_space(*token.base_url).empty()) {
    return repo_credential_url(*token.base_url);
  }
  switch (token.host) {
    case GitHost::kGitHub:
      // https_credential_for compares scopes as plain strings, so these constants must have the
      // same form as the results of repo_credential_url, without a final slash.
      return std::string("https://github.com");
    case GitHost::kGitLab:
      return std::string("https://gitlab.com");
    case GitHost::kGitee:
      break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<HttpsCredential> https_credential_for(std::string_view remote_url,
                                                    const HostingToken& token) {
  if (token.host == GitHost::kGitee)
    return std::nullopt;
  // Surrounding white space, such as a line break pasted with the token, is removed, and the
  // trimmed text is what gets stored.
  const std::string_view key = trim_white_space(token.key.view());
  if (key.empty())
    return std::nullopt;
  auto scope = repo_credential_url(remote_url);
  auto issuer = issuer_scope(token);
  // The token is handed out only if the remote's scope equals its issuer's; a remote on another
  // host gets no credential.
  if (!scope || !issuer || *scope != *issuer)
    return std::nullopt;
  // Both services take the token as the password and expect these fixed user names with it.
  const char* user = token.host == GitHost::kGitHub ? "x-access-token" : "oauth2";
  return HttpsCredential{*scope, user, SecretString(key)};
}

}  // namespace qm::gitops
