// app/updater/updater.h — the updater as start-up builds it: the hub, the services its checks
// and installations use, and the "updater" thread that checks on its own. Start-up makes one,
// registers it and starts its thread; headless runs register it without a thread.
#pragma once

#include <memory>
#include <string>

#include "qm/app/command/runtime.h"
#include "qm/app/command/state_registry.h"
#include "qm/app/shell/log_sink.h"
#include "qm/app/shell/thread_set.h"
#include "qm/app/updater/updater_services.h"
#include "qm/core/result.h"

namespace qm::app {

struct UpdaterDeps {
  AppState& state;
  EventSink& events;
  platform::Notifier& notifier;
  CommandLog& log;
  platform::Spawner& spawner;
  // Where the tray (TraySignals) is found when the update item changes.
  const StateRegistry& states;
  // The tray's update runs here, on the blocking pool.
  Runtime& runtime;
  UpdaterConfig config;
  UpdateInstallHooks hooks;
};

class Updater {
 public:
  explicit Updater(UpdaterDeps deps);
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // Registers UpdaterServices (for the commands), UpdateHub, and the hub as UpdaterSignals (the
  // settings command's wake-up) and UpdateTrayFeed (the tray).
  void manage(StateRegistry& states);

  // Starts the "updater" thread in `threads`; fails with that thread and the system's reason.
  Result<void, shell::ThreadStartError> start_thread(shell::ThreadSet& threads,
                                                     shell::LogSink& log);

  UpdateHub& hub() { return hub_; }
  UpdaterServices& services() { return services_; }

 private:
  UpdaterConfig config_;
  UpdateHub hub_;
  UpdaterServices services_;
};

// The "updater" thread's pass: whether an automatic check is due (update_auto on, not disabled,
// idle, its time come), and the automatic check itself, whose outcome the hub keeps.
class UpdaterWorkerPass final : public shell::UpdaterPass {
 public:
  explicit UpdaterWorkerPass(UpdaterServices& services) : services_(services) {}
  bool check_due() override;
  void run_auto_task() override;

 private:
  UpdaterServices& services_;
};

}  // namespace qm::app
