// app/repos/repo_credential.h — the HTTPS credential of a repository: the token of the API key
// its auth_ref names, offered only to that provider's own host over https.
#pragma once

#include <optional>
#include <string_view>

#include "qm/core/vault/vault.h"
#include "qm/gitops/git_runner.h"

namespace qm::app {

// None for a remote that is not https, a missing, trashed or non-api_key item, a provider other
// than GitHub ("x-access-token") and GitLab ("oauth2"), an empty key, or a remote on another
// host than the provider's. Never fails; runs under the caller's hold of the vault mutex.
std::optional<gitops::HttpsCredential> repo_https_credential(
    core::Vault& vault, std::string_view url, const std::optional<std::string>& auth_ref);

}  // namespace qm::app
