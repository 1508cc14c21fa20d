// app/ssh_agent/vault_key_source.h — the agent's keys taken from the vault: the offered keys
// under the selected key group, in their order, and their private keys read on demand.
#pragma once

#include <string>
#include <vector>

#include "qm/ssh/key_source_backend.h"

namespace qm::app {

class AppState;

class VaultKeySource : public ssh::AgentKeySource {
 public:
  // The state must outlive the source.
  explicit VaultKeySource(AppState& state) : state_(state) {}

  // The offered keys of the unlocked vault, each named by its item title. No vault, or a locked
  // one, offers no key; any other failure to read the vault is its message.
  Result<std::vector<ssh::OfferedIdentity>, std::string> offered() override;
  // The item's stored private-key text, or the message of the vault's error.
  Result<SecretString, std::string> private_key(const std::string& id) override;

 private:
  AppState& state_;
};

}  // namespace qm::app
