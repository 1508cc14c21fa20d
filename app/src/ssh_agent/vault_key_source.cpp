#include "qm/app/ssh_agent/vault_key_source.h"

#include "qm/app/ssh/offered_keys.h"
#include "qm/app/state/app_state.h"

namespace qm::app {

Result<std::vector<ssh::OfferedIdentity>, std::string> VaultKeySource::offered() {
  auto keys = ssh_offered_keys(state_);
  if (!keys.ok()) {
    // Without a vault there is nothing to offer, and while it is locked the keys are out of
    // reach: both answer an empty list without a warning.
    const ErrorCode code = keys.error().code;
    if (code == ErrorCode::kNotInitialized || code == ErrorCode::kLocked)
      return std::vector<ssh::OfferedIdentity>();
    return keys.error().message;
  }
  std::vector<ssh::OfferedIdentity> out;
  out.reserve(keys->keys.size());
  for (auto& k : keys->keys)
    out.push_back({std::move(k.id), std::move(k.name), std::move(k.key)});
  return out;
}

Result<SecretString, std::string> VaultKeySource::private_key(const std::string& id) {
  auto text = with_vault_ssh_private_key(state_, id);
  if (!text.ok())
    return text.error().message;
  return std::move(text).value();
}

}  // namespace qm::app
