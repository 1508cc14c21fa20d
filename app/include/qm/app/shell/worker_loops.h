// app/shell/worker_loops.h — how the background workers wait, what wakes them and when they run
// a pass. The waiting is behind WakeSource so that the loops can be driven step by step.
#pragma once

#include <chrono>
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

// The loop of every worker that start_worker (worker_kit.h) runs: wait at most the current wait,
// drain queued wakes (when `drain` is set), run a pass. The pass returns the next wait (nullopt:
// wait without limit). Returns when the channel is disconnected.
struct PassLoop {
  std::optional<milliseconds> first_wait;
  bool drain = true;
  std::function<std::optional<milliseconds>()> pass;
};
void run_pass_loop(WakeSource<Wake>& wakes, const PassLoop& loop);

// The wait most workers keep between passes.
inline constexpr milliseconds kWorkerPeriod{60'000};

}  // namespace qm::app::shell
