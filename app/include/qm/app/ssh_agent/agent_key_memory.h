// app/ssh_agent/agent_key_memory.h — the agent's copy of the offered keys: read from the vault
// once, with each private key parsed on its first signature, and kept while nothing changes, so
// that a login does not decrypt and parse every SSH key item again.
//
// What is kept is checked against the vault at every use and read afresh after any change of a
// vault row (a key added, edited, trashed, a group changed, a sync), of the open vault, of the
// unlock or of the selected key group. A lock forgets it: the agent calls forget_stale() at every
// "vault-changed", and the parsed keys wipe themselves when the last signature using them ends.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qm/app/command/cmd_error.h"
#include "qm/core/result.h"
#include "qm/core/vault/vault_stamp.h"
#include "qm/ssh/offered_keys.h"
#include "qm/ssh/private_key.h"
#include "qm/ssh/sign_error.h"

namespace qm::app {

class AppState;

// One reading of the offered keys, shared by the requests that use it.
using OfferedSnapshot = std::shared_ptr<const std::vector<ssh::OfferedKey>>;

class AgentKeyMemory {
 public:
  explicit AgentKeyMemory(AppState& state) : state_(state) {}
  AgentKeyMemory(const AgentKeyMemory&) = delete;
  AgentKeyMemory& operator=(const AgentKeyMemory&) = delete;

  // The offered keys under the selected key group (as ssh_offered_keys: no vault
  // not_initialized, locked locked, an unreadable item its error).
  Result<OfferedSnapshot, CmdError> offered();
  // The parsed private key of the item, read and parsed on first use. Unavailable with the
  // vault's text (no vault, locked, item or field gone), or the key library's refusal.
  Result<std::shared_ptr<const ssh::PrivateKey>, ssh::SignError> signing_key(const std::string& id);
  // Drops everything unless the vault is open, unlocked and still the unlock it was read from.
  void forget_stale();
  // Whether anything is kept (the listing or any parsed key).
  bool holds_keys();

 private:
  // What the kept keys were read under.
  struct Stamp {
    core::VaultStamp vault;
    std::optional<std::string> selection;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };
  // Under the vault mutex: the kept keys match the vault and the selection afterwards.
  core::DbResult<void> refresh(core::Vault& vault, const std::optional<std::string>& selection);
  std::optional<std::string> selection() const;
  void forget();

  AppState& state_;
  // Touched only under the vault mutex (inside AppState's with_vault or with_vault_slot).
  std::optional<Stamp> stamp_;
  OfferedSnapshot keys_;
  std::map<std::string, std::shared_ptr<const ssh::PrivateKey>> parsed_;
};

}  // namespace qm::app
