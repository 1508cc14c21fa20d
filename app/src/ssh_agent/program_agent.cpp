#include "qm/app/ssh_agent/program_agent.h"

#include <memory>

#include "qm/app/events/events.h"
#include "qm/app/ssh_agent/vault_key_source.h"
#include "qm/app/state/app_state.h"

namespace qm::app {

ProgramAgent::ProgramAgent(AppState& state, EventSink& events, std::filesystem::path socket_path)
    : state_(state),
      service_(std::make_shared<ssh::KeySourceBackend>(std::make_shared<VaultKeySource>(state)),
               std::move(socket_path),
               [&events] { emit_change(events, ChangeEvent::kAgentChanged); }) {}

bool ProgramAgent::start_for_mode() {
  const bool agent_mode =
      state_.read_settings([](const Settings& s) { return s.ssh_mode == SshMode::kAgent; });
  if (agent_mode)
    start();
  return agent_mode;
}

}  // namespace qm::app
