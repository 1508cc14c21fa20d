#include "qm/app/ssh_agent/program_agent.h"

#include <memory>

#include "qm/app/events/events.h"
#include "qm/app/state/app_state.h"

namespace qm::app {

ProgramAgent::ProgramAgent(AgentHub& hub, AppState& state, EventSink& events,
                           std::filesystem::path socket_path)
    : hub_(hub),
      state_(state),
      service_(std::make_shared<AgentHubBackend>(hub), std::move(socket_path),
               [&events] { emit_change(events, ChangeEvent::kAgentChanged); }) {}

ProgramAgent::~ProgramAgent() {
  // A connection blocked in a confirmation would hold up the service's join for a minute.
  hub_.release_waiters();
}

void ProgramAgent::stop() {
  service_.stop();
  hub_.refuse_pending();
}

bool ProgramAgent::start_for_mode() {
  const bool agent_mode =
      state_.read_settings([](const Settings& s) { return s.ssh_mode == SshMode::kAgent; });
  if (agent_mode)
    start();
  return agent_mode;
}

}  // namespace qm::app
