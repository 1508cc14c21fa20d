/*
 * Builds the HTTPS credential for a repo's URL from the key item it refers to, giving none when
 * there is no reference, the item cannot be read, is deleted or has another type, or its provider
 * or key is missing or unknown.
 */
#include "qm/app/repos/repo_credential.h"

#include "qm/app/repos/repo_records.h"
#include "qm/core/json/body_members.h"
#include "qm/core/vault/item_store.h"
#include "qm/gitops/hosting_credential.h"

namespace qm::app {

std::optional<gitops::HttpsCredential> repo_https_credential(
    core::Vault& vault, std::string_view url, const std::optional<std::string>& auth_ref) {
  if (!auth_ref)
    return std::nullopt;
  auto item = core::vault_get_item(vault, *auth_ref);
  if (!item.ok() || item->deleted || item->type != core::ItemType::kApiKey)
    return std::nullopt;
  const std::optional<std::string> provider = core::body_trimmed_text(item->body, "provider");
  const auto host = provider ? gitops::git_host_kind(*provider) : std::nullopt;
  if (!host)
    return std::nullopt;
  std::optional<std::string> key = core::body_trimmed_text(item->body, "key");
  if (!key)
    return std::nullopt;
  gitops::HostingToken token{*host, core::body_trimmed_text(item->body, "base_url"),
                             SecretString(*key)};
  // Overwrites the plain text key once the token has been built from it, before the credential is
  // made.
  std::fill(key->begin(), key->end(), '\0');
  return gitops::https_credential_for(url, token);
}

}  // namespace qm::app
