// app/updater/updater_pass.h — the "updater" thread: its waits and its pass, which runs the
// automatic check when one is due.
#pragma once

#include <chrono>
#include <optional>

#include "qm/app/shell/worker_kit.h"
#include "qm/app/updater/updater_services.h"

namespace qm::app {

inline constexpr std::chrono::milliseconds kUpdaterFirstWait{20'000};
inline constexpr std::chrono::milliseconds kUpdaterPeriod{600'000};

// The "updater" thread: 20 s before its first pass, 600 s before every later one.
inline constexpr shell::WorkerSpec kUpdaterWorker{.thread = {"updater", "启动更新检查线程"},
                                                  .first_wait = kUpdaterFirstWait,
                                                  .period = kUpdaterPeriod};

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
