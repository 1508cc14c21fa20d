/*
 * Builds the updater's parts and registers them in the constructor, leaving the worker thread to a
 * separate start call. The hub's waker is handed to the worker, so waking the hub can bring the
 * next pass forward.
 */
#include "qm/app/updater/updater_subsystem.h"

#include <memory>
#include <utility>

#include "qm/app/about/build_info.h"
#include "qm/app/hubs/tray_signals.h"
#include "qm/app/shell/worker_kit.h"
#include "qm/app/updater/update_run.h"
#include "qm/app/updater/updater_pass.h"

namespace qm::app {

// config_ is filled first because the two reasons passed to the hub are derived from it, and
// services_ is then built from both.
UpdaterSubsystem::UpdaterSubsystem(UpdaterSubsystemDeps deps)
    : config_(std::move(deps.config)),
      hub_(UpdateHubSetup{.current = std::string(build_version()),
                          .disabled = update_disabled_reason(config_),
                          .install_blocked = update_install_blocked_reason(config_.target),
                          .events = deps.events,
                          .refresh_tray =
                              [&states = deps.states] {
                                if (auto* tray = states.find<TraySignals>())
                                  tray->refresh();
                              }}),
      services_{deps.state,   hub_,    deps.notifier,        deps.log,
                deps.spawner, config_, std::move(deps.hooks)},
      worker_log_(deps.worker_log) {
  // Starting an install posts a job that runs update_tray_task. The job keeps a pointer to this
  // object, which must therefore outlive it.
  hub_.set_install_starter([this, &runtime = deps.runtime] {
    runtime.post_blocking(Job([this] { update_tray_task(services_); }));
  });
  // Registration comes after the members are built and the starter is set, so whoever finds the
  // hub can start an install.
  deps.states.manage<UpdaterServices>(services_);
  deps.states.manage<UpdateHub>(hub_);
  deps.states.manage<UpdaterSignals>(hub_);
  deps.states.manage<UpdaterTrayFeed>(hub_);
}

Result<void, shell::ThreadStartError> UpdaterSubsystem::start(shell::ThreadSet& threads) {
  return shell::start_worker(threads, kUpdaterWorker, hub_.waker(),
                             std::make_shared<UpdaterWorkerPass>(services_), worker_log_);
}

}  // namespace qm::app
