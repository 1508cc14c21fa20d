// app/hubs/agent_signals.h — what the vault commands ask of the SSH agent, and the key groups the
// tray offers it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qm/app/command/cmd_error.h"
#include "qm/app/hubs/vault_change.h"
#include "qm/core/result.h"

namespace qm::app {

// Implemented by the agent hub; registered as this interface type. Its presence also makes the
// change notifier emit "agent-changed" after every announcement.
class AgentSignals {
 public:
  virtual ~AgentSignals() = default;
  // Records whether the vault is now open and unlocked; the agent forgets the keys it kept from
  // an unlock that is over, and on a change drops its remembered approvals and refuses pending
  // confirmations.
  virtual void set_unlocked(bool unlocked) = 0;
  // Saves the agent key cache once on the blocking pool when the settings keep it on disk and
  // no save is scheduled yet; returns at once.
  virtual void schedule_cache_save() = 0;
};

// A vault change tells the agent the lock state; every change schedules the cache save and
// emits "agent-changed" to every window.
void on_vault_change(AgentSignals& agent, ChangeFacts& facts);

// One SSH key group as the menu lists it.
struct KeyGroupChoice {
  std::string id;
  std::string name;
  friend bool operator==(const KeyGroupChoice&, const KeyGroupChoice&) = default;
};

// The SSH key groups, sorted by name, and the id the setting ssh_key_group names, if any.
struct KeyGroupMenu {
  std::vector<KeyGroupChoice> groups;
  std::optional<std::string> selected;
  friend bool operator==(const KeyGroupMenu&, const KeyGroupMenu&) = default;
};

class SshKeyGroupFeed {
 public:
  virtual ~SshKeyGroupFeed() = default;
  // The groups to choose from, or none when there is nothing to choose (no group exists, the
  // vault is locked).
  virtual std::optional<KeyGroupMenu> key_group_menu() = 0;
  // Makes the group (none: only the common keys) the one whose keys the agent offers and saves
  // the setting; the error's message goes to the log.
  virtual Result<void, CmdError> apply_key_group(std::optional<std::string> group_id) = 0;
};

}  // namespace qm::app
