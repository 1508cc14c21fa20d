// app/ssh_agent/ssh_subsystem.h — the SSH keys and agent subsystem as the program, qm-invoke and
// the UI test host start it: the key cache, the agent hub, the key-file writer, the services of
// the SSH commands, the tray's key-group feed and the agent on its socket, each registered in
// the state registry.
//
//   SshSubsystem ssh({...});   // registers AgentHub, AgentSignals, KeyFilesHub, SshFileSignals,
//                              // SshServices, SshKeyGroupFeed, ProgramAgent
//   ssh.files().start(threads, log);  // the key-file thread, in the program's ThreadSet
//   ssh.agent().start_for_mode();
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>

#include "qm/app/command/runtime.h"
#include "qm/app/command/state_registry.h"
#include "qm/app/ssh/ssh_services.h"
#include "qm/app/ssh_agent/agent_cache.h"
#include "qm/app/ssh_agent/agent_hub.h"
#include "qm/app/ssh_agent/mode_commands.h"
#include "qm/app/ssh_agent/program_agent.h"
#include "qm/app/ssh_files/key_files_hub.h"

namespace qm::app {

struct SshSubsystemDeps {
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
  HomeSource home = account_home;
  std::filesystem::path socket_path = ssh::default_agent_socket_path();
  // Whether a pid is a live child of the program's own git or ssh runner.
  std::function<bool(std::uint32_t)> tracked_child = {};
  // The time stamp of the key-file mode's backup names.
  std::function<std::string()> backup_stamp = local_backup_stamp;
};

class SshSubsystem {
 public:
  // Also hands the agent's socket to the program's own git children while it runs.
  explicit SshSubsystem(SshSubsystemDeps deps);
  ~SshSubsystem();
  SshSubsystem(const SshSubsystem&) = delete;
  SshSubsystem& operator=(const SshSubsystem&) = delete;

  AgentHub& hub() { return hub_; }
  AgentCache& cache() { return cache_; }
  ProgramKeySupply& supply() { return supply_; }
  ProgramAgent& agent() { return agent_; }
  KeyFilesHub& files() { return files_; }
  SshServices& services() { return services_; }

 private:
  SystemAgentClock clock_;
  AgentCache cache_;
  ProgramKeySupply supply_;
  AgentHub hub_;
  KeyFilesHub files_;
  SshServices services_;
  SshKeyGroups key_groups_;
  ProgramAgent agent_;
};

// Agent windows without a desktop: counts what the hub asked for.
class RecordingAgentWindows final : public AgentWindows {
 public:
  void confirm_window_open() override { ++opened_; }
  void confirm_window_hide() override { ++hidden_; }
  void show_main_window() override { ++main_shown_; }
  int opened() const { return opened_; }
  int hidden() const { return hidden_; }
  int main_shown() const { return main_shown_; }

 private:
  std::atomic<int> opened_ = 0;
  std::atomic<int> hidden_ = 0;
  std::atomic<int> main_shown_ = 0;
};

}  // namespace qm::app
