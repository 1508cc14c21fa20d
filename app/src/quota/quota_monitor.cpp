/*
 * Owns the quota hub and the services built around it, registers them for lookup by type, and
 * starts the worker that runs the quota passes.
 */
#include "qm/app/quota/quota_monitor.h"

#include "qm/app/hubs/tray_signals.h"

namespace qm::app {

QuotaMonitor::QuotaMonitor(const QuotaMonitorDeps& deps)
    : hub_([&states = deps.states] {
        // The tray is looked up at each call, so it may be registered after this object; until
        // then a refresh does nothing.
        if (auto* tray = states.find<TraySignals>())
          tray->refresh();
      }),
      services_{deps.state, hub_,       deps.events,     deps.notifier, deps.log,
                deps.env,   deps.clock, deps.transports, deps.timeouts} {}

// One hub is registered under three types, so users of each see the same states.
void QuotaMonitor::manage(StateRegistry& states) {
  states.manage<QuotaServices>(services_);
  states.manage<QuotaHub>(hub_);
  states.manage<QuotaSignals>(hub_);
  states.manage<shell::QuotaTrayFeed>(hub_);
}

Result<void, shell::ThreadStartError> QuotaMonitor::start_thread(shell::ThreadSet& threads,
                                                                 shell::LogSink& log) {
  QM_TRY_ASSIGN(shell::Waker waker,
                shell::start_worker(threads, kQuotaWorker,
                                    std::make_shared<QuotaWorkerPass>(services_), log));
  // Reached only when the worker has started; on failure the macro returns the error and the hub's
  // waker is left as it was.
  hub_.set_waker(std::move(waker));
  return {};
}

}  // namespace qm::app
