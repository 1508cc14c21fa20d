/*
 * Runs the sync thread and the realtime threads beside it, and stops them in a safe order. The
 * sync thread runs the loop and is the one that starts realtime threads; each gets a generation
 * number, and a newer number makes the older thread end. The stopper counts realtime threads,
 * wakes their pauses and cancels their sessions. Shared state is held by the thread bodies
 * themselves, so it outlives the worker object if need be.
 */
#include "qm/app/sync/sync_worker.h"

#include "qm/app/sync/sync_round.h"

namespace qm::app {

void run_realtime_loop(RealtimePasses& passes, const RealtimeLink& link, shell::Sleeper& sleeper,
                       shell::LogSink& log) {
  RealtimeBackoff backoff;
  while (link.still_current()) {
    const RealtimeEnd end = passes.realtime_session(link);
    // Without a session there was no connection to lose, so the down report and the growing
    // backoff are skipped and a fixed wait is used.
    if (end.kind == RealtimeEnd::Kind::kNoSession) {
      sleeper.sleep(kRealtimeNoSessionWait);
      continue;
    }
    if (end.kind == RealtimeEnd::Kind::kError)
      log.info(kTargetSyncWorker, "事件通道断开：" + end.error);
    passes.realtime_down(link);
    sleeper.sleep(backoff.after_session(end.kind == RealtimeEnd::Kind::kClean));
  }
}

void RealtimeStopper::sleep(std::chrono::milliseconds pause) {
  std::unique_lock lock(mutex_);
  // Returns early on a stop request, so a backoff of up to a minute does not delay shutdown.
  changed_.wait_for(lock, pause, [this] { return stopping_; });
}

bool RealtimeStopper::stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

// An empty function removes the entry. Keys are generations, so a replaced thread clearing its
// cancel cannot drop that of its successor.
void RealtimeStopper::set_cancel(std::uint64_t id, std::function<void()> cancel) {
  std::lock_guard lock(mutex_);
  if (cancel)
    cancels_[id] = std::move(cancel);
  else
    cancels_.erase(id);
}

void RealtimeStopper::enter() {
  std::lock_guard lock(mutex_);
  ++threads_;
}

void RealtimeStopper::leave(std::uint64_t id) {
  {
    std::lock_guard lock(mutex_);
    --threads_;
    // Removed under the same lock that request_stop calls cancels under, so no cancel can run
    // after its thread has left.
    cancels_.erase(id);
  }
  changed_.notify_all();
}

void RealtimeStopper::request_stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // The callbacks run with the mutex held, so a cancel must not call back into this stopper.
    for (const auto& [id, cancel] : cancels_)
      cancel();
  }
  changed_.notify_all();
}

// Blocks until every entered thread has left, so it must not be called from a realtime thread.
void RealtimeStopper::stop() {
  request_stop();
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return threads_ == 0; });
}

void start_event_thread(const std::shared_ptr<SyncWorker::State>& state) {
  if (!state->realtime || state->realtime_stop.stopping())
    return;
  // If thread 3 is running, the new one takes 4 and thread 3's still_current turns false; it ends
  // by itself and is not waited for here.
  const std::uint64_t mine = ++state->generation;
  // Counted before the thread exists, so stop cannot see zero threads while one is being started.
  // A failed start takes the count back below.
  state->realtime_stop.enter();
  auto body = [state, mine] {
    RealtimeStopper& stopper = state->realtime_stop;
    const RealtimeLink link{
        .still_current = [&] { return state->generation.load() == mine && !stopper.stopping(); },
        .request_round = [&] { state->signals->send(SyncSignal::kSyncNow); },
        .cancel_with =
            [&](std::function<void()> cancel) { stopper.set_cancel(mine, std::move(cancel)); },
        .generation = mine};
    run_realtime_loop(*state->realtime, link, stopper, *state->log);
    stopper.leave(mine);
  };
  auto started = state->threads->start(kSyncEventsThread, std::move(body),
                                       [state] { state->realtime_stop.request_stop(); });
  if (!started.ok()) {
    state->realtime_stop.leave(mine);
    state->log->error(kTargetSyncWorker, started.error().text());
  }
}

Result<std::shared_ptr<SyncWorker>, shell::ThreadStartError> SyncWorker::start(
    shell::ThreadSet& threads, std::shared_ptr<shell::WorkerPass> rounds,
    std::shared_ptr<RealtimePasses> realtime, shell::LogSink& log) {
  auto signals = std::make_shared<shell::WakeChannel<SyncSignal>>();
  auto state = std::make_shared<State>();
  state->signals = signals;
  state->rounds = std::move(rounds);
  state->realtime = std::move(realtime);
  state->log = &log;
  state->threads = &threads;
  // Captures shared pointers by value, because the thread may go on after start has returned.
  auto body = [signals, state] {
    shell::ChannelSource<SyncSignal> source(*signals);
    run_sync_loop(source, {.start_realtime = [&] { start_event_thread(state); },
                           .sync_round = [&]() -> std::optional<std::chrono::milliseconds> {
                             // An exception ends only this round: it is logged, and the loop tries
                             // again after the normal period.
                             try {
                               return state->rounds->run();
                             } catch (const std::exception& e) {
                               state->log->error(kTargetSyncWorker,
                                                 std::string("同步失败：") + e.what());
                             }
                             return kSyncPeriod;
                           }});
    {
      // Set once the loop has returned, so from here on no further realtime thread can be started.
      std::lock_guard lock(state->end_mutex);
      state->ended = true;
    }
    state->end_signal.notify_all();
  };
  // Realtime threads the round starts meanwhile find the stopper stopping and do not start.
  auto stop = [signals, state] {
    signals->shut();
    state->realtime_stop.request_stop();
  };
  QM_TRY(threads.start(kSyncThread, std::move(body), std::move(stop)));
  return std::shared_ptr<SyncWorker>(new SyncWorker(std::move(signals), std::move(state)));
}

// The sync loop has to end first, since it starts realtime threads; waiting for those earlier
// could miss one started late.
void SyncWorker::stop() {
  signals_->shut();
  {
    std::unique_lock lock(state_->end_mutex);
    state_->end_signal.wait(lock, [this] { return state_->ended; });
  }
  state_->realtime_stop.stop();
}

}  // namespace qm::app
