// app/quota/quota_subsystem.h — the quota monitor as start-up wires it: the hub, the services its
// passes and commands use, and the "quota" thread.
//
// This is the shape every area with background work follows: a Deps struct filled with
// designated initialisers, a constructor that registers every state the area owns, and start,
// which runs the area's worker through the worker kit.
#pragma once

#include <memory>
#include <string>

#include "qm/app/command/state_registry.h"
#include "qm/app/quota/quota_services.h"
#include "qm/app/quota/refresh_pass.h"
#include "qm/app/shell/log_sink.h"
#include "qm/app/shell/subsystem.h"
#include "qm/core/result.h"

namespace qm::app {

struct QuotaSubsystemDeps {
  AppState& state;
  EventSink& events;
  platform::Notifier& notifier;
  CommandLog& log;
  // Where a pass of the "quota" thread that throws is logged; outlives the thread set.
  shell::LogSink& worker_log;
  // Where the states are registered, and where the tray (TraySignals) is found when the low
  // count changes.
  StateRegistry& states;
  const quota::Environment& env;
  const Clock& clock;
  quota::HttpTransportFactory& transports;
  quota::QuotaTimeouts timeouts{};
};

class QuotaSubsystem final : public shell::Subsystem {
 public:
  // Registers QuotaServices (for the commands), QuotaHub, and the hub as QuotaSignals (the
  // change notifier, the local wipe) and QuotaTrayFeed (the tray).
  explicit QuotaSubsystem(const QuotaSubsystemDeps& deps);
  QuotaSubsystem(const QuotaSubsystem&) = delete;
  QuotaSubsystem& operator=(const QuotaSubsystem&) = delete;

  // Starts the "quota" thread over the hub's waker; wakes that came before give its first
  // pass.
  Result<void, shell::ThreadStartError> start(shell::ThreadSet& threads) override;

  QuotaHub& hub() { return hub_; }
  QuotaServices& services() { return services_; }

 private:
  QuotaHub hub_;
  QuotaServices services_;
  shell::LogSink& worker_log_;
};

}  // namespace qm::app
