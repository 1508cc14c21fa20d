// app/ssh_agent/ssh_agent_subsystem.h — the SSH keys and agent as start-up wires them: the key
// cache, the agent hub, the services of the SSH commands, the tray's key-group feed and the agent
// on its socket, each registered in the state registry. The key files of the SSH mode "files"
// are a subsystem of their own (ssh_files/ssh_files_subsystem.h), which this one reaches.
//
//   SshFilesSubsystem files({...});                  // KeyFilesHub, SshFileSignals
//   SshAgentSubsystem agent({..., .key_files = files.hub()});
//                                                    // AgentHub, AgentSignals, SshServices,
//                                                    // SshKeyGroupFeed, ProgramAgent
//   files.start(threads);  agent.start(threads);
#pragma once

#include <filesystem>
#include <functional>

#include "qm/app/command/runtime.h"
#include "qm/app/command/state_registry.h"
#include "qm/app/shell/subsystem.h"
#include "qm/app/ssh/ssh_services.h"
#include "qm/app/ssh_agent/agent_cache.h"
#include "qm/app/ssh_agent/agent_hub.h"
#include "qm/app/ssh_agent/mode_commands.h"
#include "qm/app/ssh_agent/program_agent.h"
#include "qm/app/ssh_files/key_files_hub.h"

namespace qm::app {

struct SshAgentSubsystemDeps {
  AppState& state;
  StateRegistry& states;
  EventSink& events;
  AgentWindows& windows;
  platform::Keystore& keystore;
  // Runs the scheduled cache saves; must outlive the subsystem's saves (drain it first).
  Runtime& runtime;
  CommandLog& log;
  ChangeNotifier& notifier;
  platform::Clipboard& clipboard;
  platform::Spawner& spawner;
  framework::Dialogs& dialogs;
  // The key files the SSH commands and the mode switch reach.
  KeyFilesHub& key_files;
  HomeSource home = account_home;
  std::filesystem::path socket_path = ssh::default_agent_socket_path();
  // Whether a pid is a live child of the program's own git or ssh runner.
  std::function<bool(std::uint32_t)> tracked_child = {};
};

class SshAgentSubsystem final : public shell::Subsystem {
 public:
  // Registers AgentHub, AgentSignals, SshServices, SshKeyGroupFeed and ProgramAgent; also hands
  // the agent's socket to the program's own git children while it runs.
  explicit SshAgentSubsystem(SshAgentSubsystemDeps deps);
  ~SshAgentSubsystem() override;
  SshAgentSubsystem(const SshAgentSubsystem&) = delete;
  SshAgentSubsystem& operator=(const SshAgentSubsystem&) = delete;

  // Starts the agent in the SSH mode "agent" only; its listener runs on a thread of the agent
  // service's own, which the subsystem's end stops, and how its start went arrives as
  // "agent-changed". Nothing here can fail.
  Result<void, shell::ThreadStartError> start(shell::ThreadSet& threads) override;

  AgentHub& hub() { return hub_; }
  AgentCache& cache() { return cache_; }
  ProgramKeySupply& supply() { return supply_; }
  ProgramAgent& agent() { return agent_; }
  SshServices& services() { return services_; }

 private:
  SystemAgentClock clock_;
  AgentCache cache_;
  ProgramKeySupply supply_;
  AgentHub hub_;
  SshServices services_;
  SshKeyGroups key_groups_;
  ProgramAgent agent_;
};

}  // namespace qm::app
