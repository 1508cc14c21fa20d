// app/updater/updater_subsystem.h — the updater as start-up wires it: the hub, the services its
// checks and installations use, and the "updater" thread that checks on its own.
#pragma once

#include "qm/app/command/runtime.h"
#include "qm/app/command/state_registry.h"
#include "qm/app/shell/log_sink.h"
#include "qm/app/shell/subsystem.h"
#include "qm/app/updater/updater_services.h"
#include "qm/core/result.h"

namespace qm::app {

struct UpdaterSubsystemDeps {
  AppState& state;
  EventSink& events;
  platform::Notifier& notifier;
  CommandLog& log;
  // Where a pass of the "updater" thread that throws is logged; outlives the thread set.
  shell::LogSink& worker_log;
  platform::Spawner& spawner;
  // Where the states are registered, and where the tray (TraySignals) is found when the update
  // item changes.
  StateRegistry& states;
  // The tray's update runs here, on the blocking pool.
  Runtime& runtime;
  UpdaterConfig config;
  UpdateInstallHooks hooks;
};

class UpdaterSubsystem final : public shell::Subsystem {
 public:
  // Registers UpdaterServices (for the commands), UpdateHub, and the hub as UpdaterSignals (the
  // settings command's wake-up) and UpdaterTrayFeed (the tray).
  explicit UpdaterSubsystem(UpdaterSubsystemDeps deps);
  UpdaterSubsystem(const UpdaterSubsystem&) = delete;
  UpdaterSubsystem& operator=(const UpdaterSubsystem&) = delete;

  // Starts the "updater" thread over the hub's waker; wakes that came before give its first
  // pass.
  Result<void, shell::ThreadStartError> start(shell::ThreadSet& threads) override;

  UpdateHub& hub() { return hub_; }
  UpdaterServices& services() { return services_; }

 private:
  UpdaterConfig config_;
  UpdateHub hub_;
  UpdaterServices services_;
  shell::LogSink& worker_log_;
};

}  // namespace qm::app
