// app/sync/sync_subsystem.h — sync as start-up wires it: the hub, registered as SyncHub (the sync
// commands), SyncSignals (the change notifier and the other hubs) and the tray's SyncTrayFeed,
// and the sync worker: the "sync" thread with its realtime companion "sync-events".
#pragma once

#include <cstdint>
#include <functional>

#include "qm/app/command/state_registry.h"
#include "qm/app/events/event_sink.h"
#include "qm/app/shell/log_sink.h"
#include "qm/app/shell/subsystem.h"
#include "qm/app/state/app_state.h"
#include "qm/app/sync/sync_hub.h"
#include "qm/core/net/event_socket.h"
#include "qm/platform/keystore.h"

namespace qm::app {

struct SyncSubsystemDeps {
  AppState& state;
  platform::Keystore& keystore;
  EventSink& events;
  // Where the hub is registered, and the hubs woken after a round that changed the vault.
  StateRegistry& states;
  // The worker's log, which outlives the thread set.
  shell::LogSink& worker_log;
  // The realtime connections' time-outs (tests shorten them).
  core::net::EventSocketOptions realtime = {};
};

class SyncSubsystem final : public shell::Subsystem {
 public:
  // Registers SyncHub, SyncSignals and SyncTrayFeed; until start, their requests are dropped.
  explicit SyncSubsystem(SyncSubsystemDeps deps);
  SyncSubsystem(const SyncSubsystem&) = delete;
  SyncSubsystem& operator=(const SyncSubsystem&) = delete;

  // Starts the "sync" thread, which starts the first "sync-events" thread. The subsystem's end
  // waits for a running round and stops the threads before what they reach is released.
  Result<void, shell::ThreadStartError> start(shell::ThreadSet& threads) override;

  SyncHub& hub() { return hub_; }

 private:
  SyncHub hub_;
};

}  // namespace qm::app
