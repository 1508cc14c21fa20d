#include "qm/app/shell/worker_loops.h"

#include <algorithm>

namespace qm::app::shell {

void run_pass_loop(WakeSource<Wake>& wakes, const PassLoop& loop) {
  std::optional<milliseconds> wait = loop.first_wait;
  for (;;) {
    if (wakes.receive(wait).outcome == WaitOutcome::kDisconnected)
      return;
    // Any number of wakes that arrived before the pass starts give this one pass.
    if (loop.drain)
      wakes.drain();
    wait = loop.pass();
  }
}

void run_sync_loop(WakeSource<SyncSignal>& signals, const SyncLoop& loop) {
  loop.start_realtime();
  for (;;) {
    auto got = signals.receive(kWorkerPeriod);
    if (got.outcome == WaitOutcome::kDisconnected)
      return;
    if (got.outcome == WaitOutcome::kTimeout || *got.message == SyncSignal::kSyncNow) {
      loop.sync_round();
      continue;
    }
    bool restart = *got.message == SyncSignal::kRestartRealtime;
    if (*got.message == SyncSignal::kLocalChange) {
      // Quiet period: every signal starts the 1.5 s over; a restart among them is kept.
      for (;;) {
        auto more = signals.receive(kSyncQuiet);
        if (more.outcome != WaitOutcome::kMessage)
          break;
        restart = restart || *more.message == SyncSignal::kRestartRealtime;
      }
    }
    if (restart)
      loop.start_realtime();
    loop.sync_round();
  }
}

milliseconds RealtimeBackoff::after_session(bool clean) {
  if (clean)
    next = milliseconds{2'000};
  const milliseconds pause = next;
  next = std::min(next * 2, milliseconds{60'000});
  return pause;
}

}  // namespace qm::app::shell
