/*
 * Builds the SSH agent's parts, registers them for lookup by type and starts the agent when the
 * settings ask for it. The cache feeds the key supply, the supply feeds the hub, and the agent
 * serves the hub on the socket.
 */
#include "qm/app/ssh_agent/ssh_agent_subsystem.h"

#include <unistd.h>

#include "qm/app/hubs/agent_signals.h"
#include "qm/gitops/agent_socket_source.h"

namespace qm::app {
namespace {

std::optional<std::filesystem::path> ssh_folder_of(const HomeSource& home) {
  auto dir = ssh_dir(home);
  if (!dir.ok())
    return std::nullopt;
  return std::move(dir).value();
}

}  // namespace

// services_ is handed agent_, which is listed after it, so nothing may be called through it during
// construction.
SshAgentSubsystem::SshAgentSubsystem(SshAgentSubsystemDeps deps)
    : cache_({deps.state, deps.keystore, deps.runtime, deps.events, deps.log}),
      supply_(deps.state, cache_),
      hub_(AgentHubDeps{supply_, deps.windows, deps.events, clock_, deps.log,
                        [home = deps.home] { return ssh_folder_of(home); },
                        static_cast<std::uint32_t>(::getpid()), deps.tracked_child}),
      services_{hub_,         cache_,    deps.notifier,  deps.events, deps.clipboard, deps.spawner,
                deps.dialogs, deps.home, deps.key_files, agent_,      deps.states},
      key_groups_(deps.state, services_),
      agent_(hub_, deps.state, deps.events, deps.socket_path) {
  deps.states.manage<AgentHub>(hub_);
  deps.states.manage<AgentSignals>(hub_);
  deps.states.manage<SshKeyGroupFeed>(key_groups_);
  deps.states.manage<SshServices>(services_);
  deps.states.manage<ProgramAgent>(agent_);
  // The program's own git children use this agent while it serves the socket.
  gitops::set_agent_socket_source([this]() -> std::optional<std::filesystem::path> {
    if (!agent_.status().running)
      return std::nullopt;
    return agent_.socket_path();
  });
}

// The source captures this, so it is cleared before the members it reads are destroyed.
SshAgentSubsystem::~SshAgentSubsystem() {
  gitops::set_agent_socket_source({});
}

Result<void, shell::ThreadStartError> SshAgentSubsystem::start(shell::ThreadSet&) {
  // A result of false means another mode is set, which is no failure.
  agent_.start_for_mode();
  return {};
}

}  // namespace qm::app
