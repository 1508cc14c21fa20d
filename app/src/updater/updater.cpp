/*
 * Wires the updater together: configuration, hub, services and the background worker. Construct it
 * first, register its parts with manage, and start the thread, which gives the hub its waker. The
 * worker pass then checks for updates when the setting and the hub's schedule allow it.
 */
#include "qm/app/updater/updater.h"

#include "qm/app/about/build_info.h"
#include "qm/app/hubs/tray_signals.h"
#include "qm/app/updater/update_run.h"

namespace qm::app {

// The hub's reasons are computed from config_, and services_ uses both, so the members must be
// initialised in this order.
Updater::Updater(UpdaterDeps deps)
    : config_(std::move(deps.config)),
      hub_(UpdateHubSetup{.current = std::string(build_version()),
                          .disabled = update_disabled_reason(config_),
                          .install_blocked = update_install_blocked_reason(config_.target),
                          .events = deps.events,
                          .refresh_tray =
                              [&states = deps.states] {
                                // The tray is looked up at each refresh, so it may be registered
                                // after the updater, or not at all.
                                if (auto* tray = states.find<TraySignals>())
                                  tray->refresh();
                              }}),
      services_{deps.state,   hub_,    deps.notifier,        deps.log,
                deps.spawner, config_, std::move(deps.hooks)} {
  // The job uses this object's services_, so the updater must stay at its address and outlive
  // posted jobs.
  hub_.set_install_starter([this, &runtime = deps.runtime] {
    runtime.post_blocking(Job([this] { update_tray_task(services_); }));
  });
}

void Updater::manage(StateRegistry& states) {
  states.manage<UpdaterServices>(services_);
  // The same hub is registered under several types, so lookups through them share one state.
  states.manage<UpdateHub>(hub_);
  states.manage<UpdaterSignals>(hub_);
  states.manage<shell::UpdateTrayFeed>(hub_);
}

Result<void, shell::ThreadStartError> Updater::start_thread(shell::ThreadSet& threads,
                                                            shell::LogSink& log) {
  QM_TRY_ASSIGN(shell::Waker waker,
                shell::start_worker(threads, kUpdaterWorker,
                                    std::make_shared<UpdaterWorkerPass>(services_), log));
  hub_.set_waker(std::move(waker));
  return {};
}

std::optional<std::chrono::milliseconds> UpdaterWorkerPass::run() {
  // The long period starts after the first wake or time-out, whether a check ran or not.
  if (check_due())
    run_auto_task();
  return kUpdaterWorker.period;
}

bool UpdaterWorkerPass::check_due() {
  // The setting is read on each pass, so a change takes effect without restarting the worker.
  const bool update_auto =
      services_.state.read_settings([](const Settings& s) { return s.update_auto; });
  return services_.hub.automatic_check_due(update_auto, services_.state.clock());
}

void UpdaterWorkerPass::run_auto_task() {
  (void)update_check_run(services_, false);
}

}  // namespace qm::app
