// app/ssh_files/ssh_files_subsystem.h — the key-file mode as start-up wires it: the hub that
// writes the offered keys to ~/.ssh in the SSH mode "files", registered as KeyFilesHub (the local
// wipe) and SshFileSignals (the change notifier), and the key-file thread, which runs a pass
// whenever the hub is woken. The SSH commands reach the hub through the agent subsystem's
// services.
#pragma once

#include <functional>
#include <string>

#include "qm/app/command/state_registry.h"
#include "qm/app/events/event_sink.h"
#include "qm/app/hubs/command_log.h"
#include "qm/app/shell/log_sink.h"
#include "qm/app/shell/subsystem.h"
#include "qm/app/ssh/ssh_dir.h"
#include "qm/app/ssh_files/key_files_hub.h"
#include "qm/app/state/app_state.h"

namespace qm::app {

struct SshFilesSubsystemDeps {
  AppState& state;
  StateRegistry& states;
  EventSink& events;
  CommandLog& log;
  // Where a pass of the key-file thread that throws is logged; outlives the thread set.
  shell::LogSink& worker_log;
  HomeSource home = account_home;
  // The time stamp of the backup names of files moved aside.
  std::function<std::string()> backup_stamp = local_backup_stamp;
};

class SshFilesSubsystem final : public shell::Subsystem {
 public:
  // Registers KeyFilesHub and SshFileSignals.
  explicit SshFilesSubsystem(SshFilesSubsystemDeps deps);
  SshFilesSubsystem(const SshFilesSubsystem&) = delete;
  SshFilesSubsystem& operator=(const SshFilesSubsystem&) = delete;

  // Starts the key-file thread over the hub's waker, whose stop ends it after the pass it is
  // running; wakes that came before give its first pass.
  Result<void, shell::ThreadStartError> start(shell::ThreadSet& threads) override;

  KeyFilesHub& hub() { return hub_; }

 private:
  KeyFilesHub hub_;
  shell::LogSink& worker_log_;
};

}  // namespace qm::app
