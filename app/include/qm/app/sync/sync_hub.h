// app/sync/sync_hub.h — the sync area's hub: how commands, the change notifier and the tray reach
// the sync worker. They post one-byte requests to the "sync" thread and read a copy of its status,
// never waiting for a round. Start-up builds it once, registers it (`register_with`) and keeps it.
#pragma once

#include <memory>
#include <string>

#include "qm/app/command/state_registry.h"
#include "qm/app/hubs/sync_signals.h"
#include "qm/app/shell/tray_feeds.h"
#include "qm/app/sync/sync_round.h"
#include "qm/app/sync/sync_status.h"
#include "qm/app/sync/sync_worker.h"
#include "qm/core/net/event_socket.h"
#include "qm/core/result.h"

namespace qm::app {

class SyncHub final : public SyncSignals, public shell::SyncTrayFeed {
 public:
  // Starts the "sync" thread in `threads` with the status at its start values. Fails with the
  // "sync" thread and the system's reason, which start-up treats as fatal.
  // `realtime` sets the realtime connections' time-outs (tests shorten them).
  static Result<std::unique_ptr<SyncHub>, shell::ThreadStartError> start(
      shell::ThreadSet& threads, SyncRoundDeps deps, core::net::EventSocketOptions realtime = {});
  // Waits for a running round to end and for the threads to leave what the handle owns.
  ~SyncHub() override;
  SyncHub(const SyncHub&) = delete;
  SyncHub& operator=(const SyncHub&) = delete;

  // Registers the handle as itself, as the change notifier's SyncSignals and as the tray's
  // SyncTrayFeed.
  void register_with(StateRegistry& states);

  // A copy of the status taken under its mutex.
  SyncStatus sync_status_snapshot() const { return status_->snapshot(); }

  // A round at once.
  void request_sync() override { worker_->request_sync(); }
  // A round once 1.5 s pass without a further signal.
  void notify_local_change() { worker_->notify_local_change(); }
  // A new realtime generation, then a round.
  void restart_realtime() override { worker_->restart_realtime(); }

  void local_change() override { notify_local_change(); }
  void sync_now() override { request_sync(); }
  bool has_session() override;

 private:
  SyncHub(SyncRoundDeps deps, std::shared_ptr<SyncStatusBoard> status)
      : deps_(std::move(deps)), status_(std::move(status)) {}

  SyncRoundDeps deps_;
  std::shared_ptr<SyncStatusBoard> status_;
  std::shared_ptr<SyncWorker> worker_;
};

}  // namespace qm::app
