#include "qm/app/shell/sync_worker.h"

#include "qm/app/shell/thread_spawn.h"

namespace qm::app::shell {

void run_realtime_loop(SyncPasses& passes, const std::function<bool()>& still_current,
                       Sleeper& sleeper, LogSink& log) {
  RealtimeBackoff backoff;
  while (still_current()) {
    const RealtimeEnd end = passes.realtime_session();
    if (end.kind == RealtimeEnd::Kind::kNoSession) {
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
  const std::uint64_t mine = ++state->generation;
  auto started = spawn_detached("sync-events", [state, mine] {
    ThreadSleeper sleeper;
    run_realtime_loop(
        *state->passes, [&] { return state->generation.load() == mine; }, sleeper, *state->log);
  });
  if (!started.ok())
    state->log->error(kTargetSyncWorker, spawn_failure_text("启动事件线程", started.error()));
}

Result<std::shared_ptr<SyncWorker>, std::string> SyncWorker::start(
    std::shared_ptr<SyncPasses> passes, LogSink& log) {
  auto signals = std::make_shared<WakeChannel<SyncSignal>>();
  auto state = std::make_shared<State>();
  state->passes = std::move(passes);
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
  });
  if (!started.ok())
    return fail(spawn_failure_text("启动同步线程", started.error()));
  return std::shared_ptr<SyncWorker>(new SyncWorker(std::move(signals), std::move(state)));
}

}  // namespace qm::app::shell
