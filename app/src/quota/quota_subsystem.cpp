/*
 * Assembles the quota hub and services, registers them in the constructor, and runs the quota
 * worker once start is called.
 */
#include "qm/app/quota/quota_subsystem.h"

#include "qm/app/hubs/tray_signals.h"
#include "qm/app/shell/worker_kit.h"

namespace qm::app {

QuotaSubsystem::QuotaSubsystem(const QuotaSubsystemDeps& deps)
    : hub_([&states = deps.states] {
        // Looking the tray up at call time lets it be registered later, and makes a refresh before
        // that harmless.
        if (auto* tray = states.find<TraySignals>())
          tray->refresh();
      }),
      services_{deps.state, hub_,       deps.events,     deps.notifier, deps.log,
                deps.env,   deps.clock, deps.transports, deps.timeouts},
      worker_log_(deps.worker_log) {
  deps.states.manage<QuotaServices>(services_);
  deps.states.manage<QuotaHub>(hub_);
  deps.states.manage<QuotaSignals>(hub_);
  deps.states.manage<QuotaTrayFeed>(hub_);
}

// The worker is started with the waker the hub already holds, so no waker has to be handed back to
// the hub afterwards. A failed start is returned to the caller.
Result<void, shell::ThreadStartError> QuotaSubsystem::start(shell::ThreadSet& threads) {
  return shell::start_worker(threads, kQuotaWorker, hub_.waker(),
                             std::make_shared<QuotaWorkerPass>(services_), worker_log_);
}

}  // namespace qm::app
