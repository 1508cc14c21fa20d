// app/quota/quota_monitor.h — the quota monitor as start-up builds it: the hub, the services its
// passes and commands use, and the "quota" thread. Start-up makes one, registers it and starts
// its thread; headless runs register it without a thread (their commands run passes
// themselves).
#pragma once

#include <memory>
#include <string>

#include "qm/app/command/state_registry.h"
#include "qm/app/quota/quota_services.h"
#include "qm/app/quota/refresh_pass.h"
#include "qm/app/shell/log_sink.h"
#include "qm/app/shell/thread_set.h"
#include "qm/core/result.h"

namespace qm::app {

struct QuotaMonitorDeps {
  AppState& state;
  EventSink& events;
  platform::Notifier& notifier;
  CommandLog& log;
  // Where the tray (TraySignals) is found when the low count changes.
  const StateRegistry& states;
  const quota::Environment& env;
  const Clock& clock;
  quota::HttpTransportFactory& transports;
  quota::QuotaTimeouts timeouts{};
};

class QuotaMonitor {
 public:
  explicit QuotaMonitor(const QuotaMonitorDeps& deps);
  QuotaMonitor(const QuotaMonitor&) = delete;
  QuotaMonitor& operator=(const QuotaMonitor&) = delete;

  // Registers QuotaServices (for the commands), QuotaHub, and the hub as QuotaSignals (the
  // change notifier, the local wipe) and QuotaTrayFeed (the tray).
  void manage(StateRegistry& states);

  // Starts the "quota" thread in `threads`; fails with that thread and the system's reason. A
  // pass that throws is logged to `log`, which outlives the set.
  Result<void, shell::ThreadStartError> start_thread(shell::ThreadSet& threads,
                                                     shell::LogSink& log);

  QuotaHub& hub() { return hub_; }
  QuotaServices& services() { return services_; }

 private:
  QuotaHub hub_;
  QuotaServices services_;
};

}  // namespace qm::app
