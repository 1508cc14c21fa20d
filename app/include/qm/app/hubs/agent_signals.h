// app/hubs/agent_signals.h — what the vault commands ask of the SSH agent.
#pragma once

#include "qm/app/hubs/vault_change.h"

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

}  // namespace qm::app
