// app/shell/worker_loops.h — how the background workers wait, what wakes them and when they run
// a pass. The waiting is behind WakeSource so that the loops can be driven step by step.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "qm/app/shell/wake_channel.h"

namespace qm::app::shell {

using std::chrono::milliseconds;

// What a worker waits on: its wake channel, or a scripted stand-in.
template <class T>
class WakeSource {
 public:
  virtual ~WakeSource() = default;
  virtual typename WakeChannel<T>::Received receive(std::optional<milliseconds> limit) = 0;
  virtual std::size_t drain() = 0;
};

template <class T>
class ChannelSource final : public WakeSource<T> {
 public:
  explicit ChannelSource(WakeChannel<T>& channel) : channel_(channel) {}
  typename WakeChannel<T>::Received receive(std::optional<milliseconds> limit) override {
    return channel_.receive(limit);
  }
  std::size_t drain() override { return channel_.drain(); }

 private:
  WakeChannel<T>& channel_;
};

// The shared loop of "files", "quota", "repo-secrets", "updater", "repo-fetch" and the key-file
// worker: wait at most the current wait, drain queued wakes (when `drain` is set), run a pass.
// The pass returns the next wait (nullopt: wait without limit). Returns when the channel is
// disconnected.
struct PassLoop {
  std::optional<milliseconds> first_wait;
  bool drain = true;
  std::function<std::optional<milliseconds>()> pass;
};
void run_pass_loop(WakeSource<Wake>& wakes, const PassLoop& loop);

// The periods of the workers, so that each is stated once.
inline constexpr milliseconds kWorkerPeriod{60'000};
inline constexpr milliseconds kSecretRetryWait{3'000};
inline constexpr milliseconds kUpdaterFirstWait{20'000};
inline constexpr milliseconds kUpdaterPeriod{600'000};
inline constexpr milliseconds kSyncQuiet{1'500};

// The one-byte requests to the sync worker.
enum class SyncSignal : std::uint8_t { kSyncNow = 0, kLocalChange = 1, kRestartRealtime = 2 };

// The sync worker: a round on every time-out (60 s) or sync-now signal; a local change first
// waits for 1.5 s without further signals. A restart of the realtime channel starts a new
// realtime generation, then runs a round; one that arrives during the quiet wait is remembered
// and honoured when the quiet wait ends, so no restart is lost.
struct SyncLoop {
  std::function<void()> start_realtime;
  std::function<void()> sync_round;
};
void run_sync_loop(WakeSource<SyncSignal>& signals, const SyncLoop& loop);

// The realtime worker's pause before its next attempt: 2 s after a clean end, otherwise the
// back-off doubles, with 60 s as the ceiling.
struct RealtimeBackoff {
  milliseconds next{2'000};
  // The pause to take now; `clean` says whether the session ended cleanly.
  milliseconds after_session(bool clean);
};

}  // namespace qm::app::shell
