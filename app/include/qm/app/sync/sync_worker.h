// app/sync/sync_worker.h — the "sync" thread and its realtime companion "sync-events": the
// sending side that SyncHub keeps, the realtime generation that retires an old realtime
// thread, and the interface through which the sync subsystem plugs in its round and session.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "qm/app/shell/log_sink.h"
#include "qm/app/shell/sleeper.h"
#include "qm/app/shell/thread_set.h"
#include "qm/app/shell/wake_channel.h"
#include "qm/app/shell/worker_kit.h"
#include "qm/app/shell/worker_loops.h"
#include "qm/app/sync/sync_loop.h"
#include "qm/core/result.h"

namespace qm::app {

// How one realtime attempt ended.
struct RealtimeEnd {
  enum class Kind : std::uint8_t { kNoSession, kClean, kError } kind;
  std::string error;  // for kError: the error's text (never a token)
};

// The sync worker's threads.
inline constexpr shell::ThreadName kSyncThread{"sync", "启动同步线程"};
inline constexpr shell::ThreadName kSyncEventsThread{"sync-events", "启动事件线程"};

// What one realtime thread gives its sessions: whether its generation is still the newest, the
// way to ask the "sync" thread for a round (never blocking), where a session leaves the way to
// cut its blocking read short when the worker stops (an empty function once it is over), and the
// thread's own generation.
struct RealtimeLink {
  std::function<bool()> still_current;
  std::function<void()> request_round;
  std::function<void(std::function<void()>)> cancel_with = [](std::function<void()>) {};
  std::uint64_t generation = 0;
};

// Lets the worker's owner end every realtime thread before it releases what they reach: their
// waits return early and their connections are cut once stopping begins.
class RealtimeStopper final : public shell::Sleeper {
 public:
  // Waits up to `pause`, less once stop() was called.
  void sleep(std::chrono::milliseconds pause) override;
  bool stopping() const;
  // The way to cut thread `id`'s current blocking step short (empty: none); called by stop()
  // under the stopper's lock.
  void set_cancel(std::uint64_t id, std::function<void()> cancel);
  // A realtime thread begins or ends.
  void enter();
  void leave(std::uint64_t id);
  // Begins stopping and cuts the current steps short; never blocks.
  void request_stop();
  // request_stop, then waits until every thread has left.
  void stop();

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  int threads_ = 0;
  std::map<std::uint64_t, std::function<void()>> cancels_;
};

// What the realtime channel runs on its "sync-events" threads.
class RealtimePasses {
 public:
  virtual ~RealtimePasses() = default;
  // Opens the account session and holds the realtime connection while the link is current, or
  // until it breaks; kNoSession when the vault is absent or not connected. Ends clean only
  // when it found itself retired.
  virtual RealtimeEnd realtime_session(const RealtimeLink& link) = 0;
  // The link's connection attempt is over: marks the realtime channel down unless a newer
  // generation has connected since, emits "sync-status" and refreshes the tray.
  virtual void realtime_down(const RealtimeLink& link) = 0;
};

inline constexpr std::chrono::milliseconds kRealtimeNoSessionWait{5'000};

// The realtime thread's body. While the link is current: attempt a session; with none, wait
// 5 s (the back-off unchanged); after a session, log an error end ("事件通道断开：" and its
// text, Info), mark the channel down and sleep the back-off (2 s, doubling to 60 s; a clean
// end resets it to 2 s).
void run_realtime_loop(RealtimePasses& passes, const RealtimeLink& link, shell::Sleeper& sleeper,
                       shell::LogSink& log);

// The sync worker as SyncHub holds it. Its methods may be called from any thread.
class SyncWorker {
 public:
  // Starts the thread "sync" in `threads`, whose rounds are `rounds`' passes (one push-and-pull
  // round each, reporting its own failures; its answer is the next wait), and which starts the
  // first "sync-events" thread there
  // before it waits (none while `realtime` is null: then rounds run on signals and time-outs
  // only). The set's stop ends the waits at once and cuts the realtime connections; a running
  // round ends first. Fails with the "sync" thread and the system's reason. `log` and `threads`
  // outlive the threads.
  static Result<std::shared_ptr<SyncWorker>, shell::ThreadStartError> start(
      shell::ThreadSet& threads, std::shared_ptr<shell::WorkerPass> rounds,
      std::shared_ptr<RealtimePasses> realtime, shell::LogSink& log);

  // Ends the "sync" thread once a running round is over and waits for it, then ends the
  // realtime threads (cutting their connections) and waits for them, so that what they reach
  // can be released after. Signals sent later are dropped. Called by the owner before it
  // releases the states the rounds use.
  void stop();

  void request_sync() const { signals_->send(SyncSignal::kSyncNow); }
  void notify_local_change() const { signals_->send(SyncSignal::kLocalChange); }
  void restart_realtime() const { signals_->send(SyncSignal::kRestartRealtime); }

  // The generation of the newest realtime thread; an older one ends at its next check.
  std::uint64_t realtime_generation() const { return state_->generation.load(); }

  struct State {
    std::atomic<std::uint64_t> generation{0};
    std::shared_ptr<shell::WakeChannel<SyncSignal>> signals;
    std::shared_ptr<shell::WorkerPass> rounds;
    std::shared_ptr<RealtimePasses> realtime;
    RealtimeStopper realtime_stop;
    shell::LogSink* log = nullptr;
    shell::ThreadSet* threads = nullptr;
    std::mutex end_mutex;
    std::condition_variable end_signal;
    bool ended = false;
  };

 private:
  SyncWorker(std::shared_ptr<shell::WakeChannel<SyncSignal>> signals, std::shared_ptr<State> state)
      : signals_(std::move(signals)), state_(std::move(state)) {}

  std::shared_ptr<shell::WakeChannel<SyncSignal>> signals_;
  std::shared_ptr<State> state_;
};

// Starts a new realtime generation on its own thread "sync-events" in the state's thread set
// (nothing while the state has no realtime passes); the previous one ends at its next check. A
// thread that cannot be created is logged ("启动事件线程：…", Error): sync rounds go on without
// realtime notices until the next restart.
void start_event_thread(const std::shared_ptr<SyncWorker::State>& state);

}  // namespace qm::app
