// app/hubs/agent_signals.h — what the vault commands ask of the SSH agent.
#pragma once

namespace qm::app {

// Implemented by the agent hub; registered as this interface type. Its presence also makes the
// change notifier emit "agent-changed" after every announcement.
class AgentSignals {
 public:
  virtual ~AgentSignals() = default;
  // Records whether the vault is now open and unlocked; on a change the agent drops its
  // remembered approvals and refuses pending confirmations.
  virtual void set_locked(bool unlocked) = 0;
  // Saves the agent key cache once on the blocking pool when the settings keep it on disk and
  // no save is scheduled yet; returns at once.
  virtual void schedule_cache_save() = 0;
};

}  // namespace qm::app
