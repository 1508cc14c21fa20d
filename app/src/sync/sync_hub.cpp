#include "qm/app/sync/sync_hub.h"

#include "qm/app/sync/realtime_channel.h"
#include "qm/app/sync/sync_session.h"

namespace qm::app {
namespace {

// The "sync" thread's rounds, each followed by the usual wait.
class SyncRoundPass final : public shell::WorkerPass {
 public:
  SyncRoundPass(const SyncRoundDeps& deps, std::shared_ptr<SyncStatusBoard> status)
      : deps_(deps), status_(std::move(status)) {}
  std::optional<std::chrono::milliseconds> run() override {
    sync_round(deps_, *status_);
    return kSyncPeriod;
  }

 private:
  const SyncRoundDeps& deps_;
  std::shared_ptr<SyncStatusBoard> status_;
};

}  // namespace

Result<std::unique_ptr<SyncHub>, shell::ThreadStartError> SyncHub::start(
    shell::ThreadSet& threads, SyncRoundDeps deps, core::net::EventSocketOptions realtime) {
  auto status = std::make_shared<SyncStatusBoard>();
  std::unique_ptr<SyncHub> handle(new SyncHub(std::move(deps), status));
  // Both share the handle's copy of the deps; the destructor's stop ends every thread first.
  auto worker = SyncWorker::start(
      threads, std::make_shared<SyncRoundPass>(handle->deps_, status),
      std::make_shared<RealtimeChannel>(handle->deps_, status, std::move(realtime)),
      handle->deps_.log);
  if (!worker.ok())
    return fail(std::move(worker).error());
  handle->worker_ = std::move(worker).value();
  return handle;
}

SyncHub::~SyncHub() {
  if (worker_)
    worker_->stop();
}

void SyncHub::register_with(StateRegistry& states) {
  states.manage<SyncHub>(*this);
  states.manage<SyncSignals>(*this);
  states.manage<shell::SyncTrayFeed>(*this);
}

bool SyncHub::has_session() {
  return sync_connected(deps_.state, deps_.keystore);
}

}  // namespace qm::app
