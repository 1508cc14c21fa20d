/*
 * Decides when sync rounds run and how long the realtime channel pauses between sessions. One loop
 * waits for a signal or a timeout, gathers bursts of local changes into a single round, and takes
 * its next wait from the round's result.
 */
#include "qm/app/sync/sync_loop.h"

#include <algorithm>

namespace qm::app {

using shell::WaitOutcome;
using std::chrono::milliseconds;

void run_sync_loop(shell::WakeSource<SyncSignal>& signals, const SyncLoop& loop) {
  loop.start_realtime();
  // The first round comes after a full period or on a signal, not at once.
  std::optional<milliseconds> wait = kSyncPeriod;
  for (;;) {
    auto got = signals.receive(wait);
    if (got.outcome == WaitOutcome::kDisconnected)
      return;
    // The timeout is tested first because only a received message may be dereferenced.
    if (got.outcome == WaitOutcome::kTimeout || *got.message == SyncSignal::kSyncNow) {
      wait = loop.sync_round();
      continue;
    }
    bool restart = *got.message == SyncSignal::kRestartRealtime;
    if (*got.message == SyncSignal::kLocalChange) {
      // Quiet period: every signal starts the 1.5 s over; a restart among them is kept.
      for (;;) {
        // Changes at 0, 1 and 2 s lead to one round at about 3.5 s. A kSyncNow in this window also
        // extends it.
        auto more = signals.receive(kSyncQuiet);
        if (more.outcome != WaitOutcome::kMessage)
          break;
        restart = restart || *more.message == SyncSignal::kRestartRealtime;
      }
    }
    if (restart)
      loop.start_realtime();
    wait = loop.sync_round();
  }
}

// After a clean end the pause is 2 s and the next is set to 4 s; failures in a row then give 4, 8,
// 16, 32, 60 and 60 s.
milliseconds RealtimeBackoff::after_session(bool clean) {
  if (clean)
    next = milliseconds{2'000};
  const milliseconds pause = next;
  next = std::min(next * 2, milliseconds{60'000});
  return pause;
}

}  // namespace qm::app
