/*
 * Passes a vault change on to the agent: the unlocked state is updated only if the vault itself
 * changed, while the cache save and the event follow in either case.
 */
#include "qm/app/hubs/agent_signals.h"

#include "qm/app/events/events.h"

namespace qm::app {

void on_vault_change(AgentSignals& agent, ChangeFacts& facts) {
  if (facts.vault_changed())
    agent.set_unlocked(facts.unlocked());
  agent.schedule_cache_save();
  emit_change(facts.events(), ChangeEvent::kAgentChanged);
}

}  // namespace qm::app
