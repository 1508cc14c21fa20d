// app/sync/sync_hub.h — the sync area's hub: how commands, the change notifier and the tray reach
// the sync worker. They post one-byte requests to the "sync" thread and read a copy of its status,
// never waiting for a round. The sync subsystem (sync_subsystem.h) owns it and registers it.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "qm/app/hubs/sync_signals.h"
#include "qm/app/sync/sync_round.h"
#include "qm/app/sync/sync_status.h"
#include "qm/app/sync/sync_worker.h"
#include "qm/core/net/event_socket.h"
#include "qm/core/result.h"

namespace qm::app {

class SyncHub final : public SyncSignals, public SyncTrayFeed {
 public:
  // The hub with the status at its start values. Until start, requests reach no thread and are
  // dropped. `realtime` sets the realtime connections' time-outs (tests shorten them).
  explicit SyncHub(SyncRoundDeps deps, core::net::EventSocketOptions realtime = {});
  // Waits for a running round to end and for the threads to leave what the hub owns.
  ~SyncHub() override;
  SyncHub(const SyncHub&) = delete;
  SyncHub& operator=(const SyncHub&) = delete;

  // Starts the "sync" thread in `threads`, which starts its realtime companion. Fails with the
  // "sync" thread and the system's reason, which start-up treats as fatal. Called once.
  Result<void, shell::ThreadStartError> start(shell::ThreadSet& threads);

  // A copy of the status taken under its mutex.
  SyncStatus sync_status_snapshot() const { return status_->snapshot(); }

  // A round at once.
  void request_sync() override;
  // A round once 1.5 s pass without a further signal.
  void notify_local_change();
  // A new realtime generation, then a round.
  void restart_realtime() override;

  void local_change() override { notify_local_change(); }
  void sync_now() override { request_sync(); }
  bool has_session() override;

 private:
  // The worker once start has run; empty before.
  std::shared_ptr<SyncWorker> worker() const;

  SyncRoundDeps deps_;
  core::net::EventSocketOptions realtime_;
  std::shared_ptr<SyncStatusBoard> status_ = std::make_shared<SyncStatusBoard>();
  mutable std::mutex worker_mutex_;
  std::shared_ptr<SyncWorker> worker_;
};

}  // namespace qm::app
