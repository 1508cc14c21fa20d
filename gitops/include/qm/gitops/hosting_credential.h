// gitops/hosting_credential.h — the HTTPS credential git gets from a hosting provider's access
// token, offered only to that provider's own host.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "qm/core/util/secret.h"
#include "qm/gitops/git_runner.h"
#include "qm/gitops/host_key.h"

namespace qm::gitops {

// What the repository core reads from an API-key item of a hosting provider.
struct HostingToken {
  GitHost host;
  std::optional<std::string> base_url;  // a self-hosted server, when the item names one
  SecretString key;
};

// The credential for `remote_url`: user "x-access-token" (GitHub) or "oauth2" (GitLab) with the
// trimmed key as password. Nothing for Gitee, an empty key, a remote that is not https, and a
// remote whose host is not the provider's (github.com, gitlab.com, or the host of the item's
// https base address): a token never goes to a host that did not issue it.
std::optional<HttpsCredential> https_credential_for(std::string_view remote_url,
                                                    const HostingToken& token);

}  // namespace qm::gitops
