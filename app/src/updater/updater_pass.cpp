#include "qm/app/updater/updater_pass.h"

#include "qm/app/updater/update_run.h"

namespace qm::app {

std::optional<std::chrono::milliseconds> UpdaterWorkerPass::run() {
  // The long period starts after the first wake or time-out, whether a check ran or not.
  if (check_due())
    run_auto_task();
  return kUpdaterWorker.period;
}

bool UpdaterWorkerPass::check_due() {
  const bool update_auto =
      services_.state.read_settings([](const Settings& s) { return s.update_auto; });
  return services_.hub.automatic_check_due(update_auto,
                                           [this] { return services_.state.now_ms(); });
}

void UpdaterWorkerPass::run_auto_task() {
  (void)update_check_run(services_, false);
}

}  // namespace qm::app
