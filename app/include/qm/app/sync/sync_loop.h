// app/sync/sync_loop.h — how the "sync" thread waits and what its signals ask for, and the
// realtime threads' back-off. The waiting is behind shell::WakeSource so that the loop can be
// driven step by step.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "qm/app/shell/worker_loops.h"

namespace qm::app {

// The wait between rounds while nothing signals, and the quiet time a local change waits for.
inline constexpr std::chrono::milliseconds kSyncPeriod{60'000};
inline constexpr std::chrono::milliseconds kSyncQuiet{1'500};

// The one-byte requests to the sync worker.
enum class SyncSignal : std::uint8_t { kSyncNow = 0, kLocalChange = 1, kRestartRealtime = 2 };

// The sync worker: a round on every time-out or sync-now signal; a local change first waits for
// 1.5 s without further signals. A restart of the realtime channel starts a new realtime
// generation, then runs a round; one that arrives during the quiet wait is remembered and
// honoured when the quiet wait ends, so no restart is lost. The round answers the longest wait
// before the next one (nullopt: until signalled); the first wait is 60 s.
struct SyncLoop {
  std::function<void()> start_realtime;
  std::function<std::optional<std::chrono::milliseconds>()> sync_round;
};
void run_sync_loop(shell::WakeSource<SyncSignal>& signals, const SyncLoop& loop);

// The realtime worker's pause before its next attempt: 2 s after a clean end, otherwise the
// back-off doubles, with 60 s as the ceiling.
struct RealtimeBackoff {
  std::chrono::milliseconds next{2'000};
  // The pause to take now; `clean` says whether the session ended cleanly.
  std::chrono::milliseconds after_session(bool clean);
};

}  // namespace qm::app
