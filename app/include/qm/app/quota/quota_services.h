// app/quota/quota_services.h — what the quota monitor's passes and commands draw on: the vault
// and settings, the hub, the windows' events, desktop notifications, the log, and the
// surroundings of the readings (environment, clocks, HTTPS transports). Registered once at
// start-up; commands take it as `StateParam<QuotaServices, "quota">`.
#pragma once

#include <string_view>

#include "qm/app/events/event_sink.h"
#include "qm/app/hubs/command_log.h"
#include "qm/app/quota/quota_hub.h"
#include "qm/app/state/app_state.h"
#include "qm/core/util/clock.h"
#include "qm/platform/notifier.h"
#include "qm/quota/credential.h"

namespace qm::app {

inline constexpr std::string_view kTargetQuota = "quivermarsh_lib::quota";

struct QuotaServices {
  AppState& state;
  QuotaHub& hub;
  EventSink& events;
  platform::Notifier& notifier;
  CommandLog& log;
  const quota::Environment& env;
  const Clock& clock;
  quota::HttpTransportFactory& transports;
  quota::QuotaTimeouts timeouts{};

  quota::QuotaContext reading_context() const { return {env, clock, transports, timeouts}; }
};

}  // namespace qm::app
