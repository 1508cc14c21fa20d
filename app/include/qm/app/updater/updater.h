// app/updater/updater.h — the updater as start-up builds it: the hub, the services its checks
// and installations use, and the "updater" thread that checks on its own. Start-up makes one,
// registers it and starts its thread; headless runs register it without a thread.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "qm/app/command/runtime.h"
#include "qm/app/command/state_registry.h"
#include "qm/app/shell/log_sink.h"
#include "qm/app/shell/thread_set.h"
#include "qm/app/shell/worker_kit.h"
#include "qm/app/updater/updater_services.h"
#include "qm/core/result.h"

namespace qm::app {

inline constexpr std::chrono::milliseconds kUpdaterFirstWait{20'000};
inline constexpr std::chrono::milliseconds kUpdaterPeriod{600'000};

// The "updater" thread: 20 s before its first pass, 600 s before every later one.
inline constexpr shell::WorkerSpec kUpdaterWorker{.thread = {"updater", "启动更新检查线程"},
                                                  .first_wait = kUpdaterFirstWait,
                                                  .period = kUpdaterPeriod};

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
class UpdaterWorkerPass final : public shell::WorkerPass {
 public:
  explicit UpdaterWorkerPass(UpdaterServices& services) : services_(services) {}
  // The automatic check when one is due, on the asynchronous runtime until it completes; then
  // the long period, whether a check ran or not.
  std::optional<std::chrono::milliseconds> run() override;
  bool check_due();
  void run_auto_task();

 private:
  UpdaterServices& services_;
};

}  // namespace qm::app
