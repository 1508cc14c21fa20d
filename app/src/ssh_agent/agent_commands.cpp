/*
 * Passes confirmation queries and answers on to the hub, and switches the keeping of the agent's
 * keys on or off.
 */
#include "qm/app/ssh_agent/agent_commands.h"

#include "qm/app/events/events.h"
#include "qm/app/ssh_agent/agent_cache.h"

namespace qm::app {

std::optional<PendingConfirm> ssh_confirm_pending(AgentHub& hub) {
  return hub.confirm_pending();
}

Nothing ssh_confirm_answer(AgentHub& hub, std::uint64_t id, ConfirmAnswer answer) {
  hub.confirm_answer(id, answer);
  return {};
}

Result<Nothing, CmdError> ssh_agent_persist(AppState& state, SshServices& ssh, bool enabled) {
  QM_TRY(state.with_settings([enabled](Settings& s) { s.ssh_agent_persist = enabled; }));
  // The setting is stored first, because schedule_save does nothing while it still reads as off.
  if (enabled)
    ssh.cache.schedule_save();
  else
    ssh.cache.remove();
  emit_change(ssh.events, ChangeEvent::kAgentChanged);
  return Nothing{};
}

}  // namespace qm::app
