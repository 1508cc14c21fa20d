/*
 * Runs the sync loop on a detached thread and, when that loop asks for it, a second detached
 * thread that follows realtime events. The threads share one State through shared_ptr, so it lives
 * until its last holder lets go. An event thread goes on only while its generation number is the
 * latest. stop() waits for the sync thread alone, not for an event thread.
 */
#include "qm/app/shell/sync_worker.h"

#include "qm/app/shell/thread_spawn.h"

namespace qm::app::shell {

void run_realtime_loop(RealtimePasses& passes, const std::function<bool()>& still_current,
                       Sleeper& sleeper, LogSink& log) {
  RealtimeBackoff backoff;
  while (still_current()) {
    const RealtimeEnd end = passes.realtime_session();
    if (end.kind == RealtimeEnd::Kind::kNoSession) {
      // Without a session the loop waits a fixed time and leaves both the backoff and
      // realtime_down() alone.
      sleeper.sleep(kRealtimeNoSessionWait);
      continue;
    }
    if (end.kind == RealtimeEnd::Kind::kError)
      log.info(kTargetSyncWorker, "事件通道断开：" + end.error);
    passes.realtime_down();
    sleeper.sleep(backoff.after_session(end.kind == RealtimeEnd::Kind::kClean));
  }
}

void start_event_thread(const std::shared_ptr<SyncWorker::State>& state) {
  if (!state->realtime)
    return;
  // Raising the counter retires the earlier event thread: if that one held 4, the counter is now 5
  // and its next still_current() check fails. It checks only between sessions and sleeps, so the
  // two can overlap for a while.
  const std::uint64_t mine = ++state->generation;
  auto started = spawn_detached("sync-events", [state, mine] {
    ThreadSleeper sleeper;
    run_realtime_loop(
        *state->realtime, [&] { return state->generation.load() == mine; }, sleeper, *state->log);
  });
  if (!started.ok())
    state->log->error(kTargetSyncWorker, spawn_failure_text("启动事件线程", started.error()));
}

Result<std::shared_ptr<SyncWorker>, std::string> SyncWorker::start(
    std::shared_ptr<SyncPasses> passes, std::shared_ptr<RealtimePasses> realtime, LogSink& log) {
  auto signals = std::make_shared<WakeChannel<SyncSignal>>();
  auto state = std::make_shared<State>();
  state->passes = std::move(passes);
  state->realtime = std::move(realtime);
  // Only the address is kept, so the log must outlive the sync thread and also an event thread
  // that is still running after stop() returns.
  state->log = &log;
  auto started = spawn_detached("sync", [signals, state] {
    ChannelSource<SyncSignal> source(*signals);
    run_sync_loop(source, {.start_realtime = [&] { start_event_thread(state); },
                           .sync_round =
                               [&] {
                                 try {
                                   state->passes->sync_round();
                                 } catch (const std::exception& e) {
                                   state->log->error(kTargetSyncWorker,
                                                     std::string("同步失败：") + e.what());
                                 }
                               }});
    {
      // Set under the mutex so that stop() cannot miss the notification between testing the flag
      // and going to sleep.
      std::lock_guard lock(state->end_mutex);
      state->ended = true;
    }
    state->end_signal.notify_all();
  });
  if (!started.ok())
    return fail(spawn_failure_text("启动同步线程", started.error()));
  return std::shared_ptr<SyncWorker>(new SyncWorker(std::move(signals), std::move(state)));
}

// Blocks until the loop has returned, which includes waiting for a sync round that is already
// running.
void SyncWorker::stop() {
  signals_->close();
  // Queued signals would still be served before the channel reports its end.
  signals_->drain();
  std::unique_lock lock(state_->end_mutex);
  state_->end_signal.wait(lock, [this] { return state_->ended; });
}

}  // namespace qm::app::shell
