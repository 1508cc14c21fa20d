/*
 * Owns what the sync threads share and passes requests from the rest of the program on to the
 * worker. Starting the hub creates the round pass and the realtime channel over one set of deps
 * and one status board, then publishes the worker under a mutex. Requests fetch the worker under
 * that mutex and do nothing while there is none. Destruction stops the worker before the shared
 * deps go away.
 */
#include "qm/app/sync/sync_hub.h"

#include "qm/app/sync/realtime_channel.h"
#include "qm/app/sync/sync_session.h"

namespace qm::app {
namespace {

// The "sync" thread's rounds, each followed by the wait it answers.
class SyncRoundPass final : public shell::WorkerPass {
 public:
  SyncRoundPass(const SyncRoundDeps& deps, std::shared_ptr<SyncStatusBoard> status)
      : deps_(deps), status_(std::move(status)) {}
  std::optional<std::chrono::milliseconds> run() override { return sync_round(deps_, *status_); }

 private:
  // Refers to the hub's own deps, so the pass must not run after the hub is gone.
  const SyncRoundDeps& deps_;
  std::shared_ptr<SyncStatusBoard> status_;
};

}  // namespace

SyncHub::SyncHub(SyncRoundDeps deps, core::net::EventSocketOptions realtime)
    : deps_(std::move(deps)), realtime_(std::move(realtime)) {}

Result<void, shell::ThreadStartError> SyncHub::start(shell::ThreadSet& threads) {
  // Both share the hub's copy of the deps; the destructor's stop ends every thread first.
  QM_TRY_ASSIGN(
      std::shared_ptr<SyncWorker> worker,
      SyncWorker::start(threads, std::make_shared<SyncRoundPass>(deps_, status_),
                        std::make_shared<RealtimeChannel>(deps_, status_, realtime_), deps_.log));
  // The mutex guards only the pointer; the threads are already started when the worker becomes
  // visible to callers.
  std::lock_guard lock(worker_mutex_);
  worker_ = std::move(worker);
  return {};
}

SyncHub::~SyncHub() {
  if (auto running = worker())
    running->stop();
}

// Hands out a shared copy, so callers use the worker without holding the mutex; it is null until
// start has succeeded.
std::shared_ptr<SyncWorker> SyncHub::worker() const {
  std::lock_guard lock(worker_mutex_);
  return worker_;
}

void SyncHub::request_sync() {
  if (auto running = worker())
    running->request_sync();
}

void SyncHub::notify_local_change() {
  if (auto running = worker())
    running->notify_local_change();
}

void SyncHub::restart_realtime() {
  if (auto running = worker())
    running->restart_realtime();
}

bool SyncHub::has_session() {
  return sync_connected(deps_.state, deps_.keystore);
}

}  // namespace qm::app
