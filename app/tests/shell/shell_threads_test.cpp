/*
 * Exercises the background threads: the loop that runs passes on wakes and periods, the realtime
 * loop with its growing waits, the repository guard, thread creation, ThreadSet and the auto-lock
 * watcher. Timing rules are tested on the calling thread with FakeTime, whose clocks move at each
 * sleep, so an hour costs nothing. Tests with real threads synchronise through Counter and Gate: a
 * Counter shows that a pass has begun, a Gate holds it there. Objects used by a thread must stay
 * alive until it is joined, which sets the order of declarations and of the stop calls.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "qm/app/files/transfer_pass.h"
#include "qm/app/quota/refresh_pass.h"
#include "qm/app/repos/repo_background.h"
#include "qm/app/repos/repo_guard.h"
#include "qm/app/secrets/secret_pass.h"
#include "qm/app/shell/auto_lock_watch.h"
#include "qm/app/shell/thread_set.h"
#include "qm/app/shell/thread_spawn.h"
#include "qm/app/shell/worker_kit.h"
#include "qm/app/shell/worker_loops.h"
#include "qm/app/ssh_files/key_files_hub.h"
#include "qm/app/sync/sync_worker.h"
#include "qm/app/updater/updater_pass.h"
#include "recording_log.h"

namespace qm::app::shell {
namespace {

using namespace std::chrono_literals;

// A count that threads raise and the test waits for, with a generous bound instead of sleeps.
class Counter {
 public:
  // The mutex is released before notifying, so a woken waiter doesn't run straight into a held
  // lock.
  void add() {
    {
      std::lock_guard lock(mutex_);
      ++value_;
    }
    changed_.notify_all();
  }
  // The predicate is checked before waiting, so a count reached earlier returns at once. False
  // means that 10 s passed without reaching n.
  bool wait_for_at_least(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return value_ >= n; });
  }
  int value() {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int value_ = 0;
};

// A gate the pass waits at until the test opens it.
class Gate {
 public:
  // The gate never closes again: a later wait returns immediately.
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  // There is no time limit here, so a test has to open the gate before it joins the waiting
  // thread.
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

using qm::test::RecordingLog;

// Monotonic and wall time that move only when a thread "sleeps".
struct FakeTime final : Sleeper, Clock {
  // Two clocks, because the auto-lock watcher notices a sleeping computer by the wall clock
  // running ahead of the monotonic one.
  std::chrono::steady_clock::time_point steady{};
  std::chrono::system_clock::time_point wall{std::chrono::seconds(1'700'000'000)};
  std::vector<std::chrono::milliseconds> sleeps;
  // Runs after the pause is recorded and the clocks have moved, so sleeps.size() already counts
  // the current sleep.
  std::function<void()> on_sleep;
  std::chrono::milliseconds extra_wall_jump{0};  // added to the wall clock at the next sleep

  void sleep(std::chrono::milliseconds pause) override {
    sleeps.push_back(pause);
    steady += pause;
    // The extra jump moves the wall clock alone and is then cleared, so it applies once. As the
    // hook runs later, a jump set inside it takes effect at the following sleep.
    wall += pause + extra_wall_jump;
    extra_wall_jump = {};
    if (on_sleep)
      on_sleep();
  }
  std::chrono::steady_clock::time_point monotonic() const override { return steady; }
  std::int64_t wall_ms() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count();
  }
};

TEST(WorkerThreadTest, BurstOfWakesDuringAPassGivesExactlyOneMorePass) {
  WakeChannel<Wake> channel;
  Counter started;
  Gate release_first;
  std::thread worker([&] {
    ChannelSource<Wake> source(channel);
    // With drain set, wakes that queued up during a pass are consumed together. The first pass is
    // held at the gate while 25 wakes arrive; they lead to one more pass, not 25.
    run_pass_loop(source, {.first_wait = kWorkerPeriod, .drain = true, .pass = [&] {
                             started.add();
                             // Only this thread raises the count, so reading it right after add
                             // gives the number of the current pass.
                             if (started.value() == 1)
                               release_first.wait();
                             return std::optional(kWorkerPeriod);
                           }});
  });
  channel.send(Wake{});
  // The burst must wait until the first pass is running. Sent earlier, its wakes could be drained
  // together with the first one.
  ASSERT_TRUE(started.wait_for_at_least(1));
  for (int i = 0; i < 25; ++i)
    channel.send(Wake{});
  release_first.open();
  ASSERT_TRUE(started.wait_for_at_least(2));
  // Closing the channel ends the loop. The count is read after the join, so a third pass would
  // have been seen.
  channel.close();
  worker.join();
  EXPECT_EQ(started.value(), 2);
}

TEST(WorkerThreadTest, WorkerFactsAndPassWaits) {
  EXPECT_EQ(kFilesWorker.thread.name, "files");
  EXPECT_EQ(kUpdaterWorker.first_wait, std::optional<std::chrono::milliseconds>(20s));
  EXPECT_FALSE(kRepoFetchWorker.drain);
  // No first wait means the worker has no pass of its own accord at the start and waits for a
  // wake.
  EXPECT_FALSE(kKeyFilesWorker.first_wait.has_value());
  EXPECT_EQ(kKeyFilesWorker.thread.failure_lead, "failed to spawn thread");
  EXPECT_FALSE(kRepoPullWorker.first_wait.has_value()) << "pulls only when asked";

  EXPECT_EQ(secret_pass_wait(false), std::chrono::milliseconds(60s));
  EXPECT_EQ(secret_pass_wait(true), std::chrono::milliseconds(3s));
}

TEST(WorkerThreadTest, StartedWorkerRunsOnWakesAndOutlivesAThrowingPass) {
  struct State {
    Counter passes;
  };
  auto state = std::make_shared<State>();
  // Its counter lives in the shared state, so the test can watch the passes from outside.
  struct Pass final : WorkerPass {
    std::shared_ptr<State> state;
    std::optional<std::chrono::milliseconds> run() override {
      state->passes.add();
      // The first pass throws and later ones succeed, so a second count proves that the loop
      // outlived the exception.
      if (state->passes.value() == 1)
        throw std::runtime_error("disk gone");
      return kWorkerPeriod;
    }
  };
  auto pass = std::make_shared<Pass>();
  pass->state = state;
  RecordingLog log;
  ThreadSet threads;  // after the log: the worker is joined before the log goes
  Waker waker;
  ASSERT_TRUE(start_worker(threads, kFilesWorker, waker, pass, log).ok());
  waker.wake();
  ASSERT_TRUE(state->passes.wait_for_at_least(1));
  waker.wake();
  ASSERT_TRUE(state->passes.wait_for_at_least(2)) << "the throwing pass did not end the worker";
  // The worker is still running and may log, so the lines are read under the log's mutex. The
  // error was logged on the worker's thread before its second pass, so it is there by now. The
  // guard is released before threads joins the worker.
  std::lock_guard lock(log.mutex);
  ASSERT_FALSE(log.lines.empty());
  EXPECT_EQ(log.lines.front(), "error files 后台任务失败：disk gone");
}

// Realtime sessions played from a script.
struct ScriptedSync final : WorkerPass, RealtimePasses {
  // Each realtime attempt takes the next scripted end from the front; an empty script means no
  // session.
  std::deque<RealtimeEnd> ends;
  int downs = 0;
  Counter rounds;
  std::mutex ends_mutex;  // an old and a new realtime thread may overlap
  std::optional<std::chrono::milliseconds> run() override {
    rounds.add();
    return kSyncPeriod;
  }
  RealtimeEnd realtime_session(const RealtimeLink&) override {
    std::lock_guard lock(ends_mutex);
    if (ends.empty())
      return {RealtimeEnd::Kind::kNoSession, {}};
    RealtimeEnd e = ends.front();
    ends.pop_front();
    return e;
  }
  // Counts how often the loop reports the channel as down, which it must not do when no session
  // existed.
  void realtime_down(const RealtimeLink&) override { ++downs; }
};

TEST(RealtimeLoopTest, BackoffSequenceNoSessionWaitAndGenerationCheck) {
  using K = RealtimeEnd::Kind;
  ScriptedSync sync;
  for (int i = 0; i < 7; ++i)
    sync.ends.push_back({K::kError, "连接被拒绝"});
  sync.ends.push_back({K::kNoSession, {}});
  sync.ends.push_back({K::kNoSession, {}});
  sync.ends.push_back({K::kClean, {}});
  sync.ends.push_back({K::kError, "超时"});
  FakeTime time;
  RecordingLog log;
  // The link counts as current while the script has entries left. That ends the otherwise endless
  // loop after the last end and its pause.
  const RealtimeLink link{.still_current =
                              [&] {
                                std::lock_guard lock(sync.ends_mutex);
                                return !sync.ends.empty();
                              },
                          .request_round = [] {}};
  run_realtime_loop(sync, link, time, log);
  // Seven errors double the wait from 2 s to 32 s, and 64 s is capped at 60 s. The two attempts
  // without a session wait a flat 5 s. After the clean end the wait is back at 2 s, and the next
  // error gives 4 s.
  const std::vector<std::chrono::milliseconds> expected = {2s,  4s, 8s, 16s, 32s, 60s,
                                                           60s, 5s, 5s, 2s,  4s};
  EXPECT_EQ(time.sleeps, expected);
  // Seven errors, one clean end and one more error make 9.
  EXPECT_EQ(sync.downs, 9) << "every ended session marks the channel down; no session does not";
  ASSERT_EQ(log.lines.size(), 8u) << "only error ends are logged";
  EXPECT_EQ(log.lines.front(), "info 事件通道断开：连接被拒绝");
}

TEST(SyncWorkerTest, RoundsOnRequestAndARestartStartsANewGeneration) {
  auto sync = std::make_shared<ScriptedSync>();
  // Realtime attempts find no session; the old generation's thread leaves at its next check.
  RecordingLog log;
  ThreadSet threads;
  // The same object is passed twice: once for the rounds and once for the realtime sessions.
  auto worker = SyncWorker::start(threads, sync, sync, log);
  ASSERT_TRUE(worker.ok());
  worker.value()->request_sync();
  ASSERT_TRUE(sync->rounds.wait_for_at_least(1));
  EXPECT_EQ(worker.value()->realtime_generation(), 1u);
  // The generation number goes from 1 to 2. A thread of the older generation finds itself outdated
  // when it checks and leaves.
  worker.value()->restart_realtime();
  ASSERT_TRUE(sync->rounds.wait_for_at_least(2));
  EXPECT_EQ(worker.value()->realtime_generation(), 2u);
  worker.value()->stop();  // returns only once the thread has ended
  worker.value()->request_sync();
  worker.value()->stop();  // a second stop finds the thread gone and returns as well
}

TEST(RepoGuardTest, BackgroundGivesUpForegroundPollsUntilTheDeadline) {
  FakeTime time;
  int attempts = 0;
  // Captured by reference, so changing it between calls, or from the sleep hook, changes what the
  // next attempt returns.
  RepoAttempt answer = RepoAttempt::kTaken;
  const auto attempt = [&] {
    ++attempts;
    return answer;
  };
  // The same FakeTime serves as sleeper and as clock, so the polls themselves move time towards
  // the deadline.
  EXPECT_EQ(take_repo_guard(attempt, true, time, time), GuardOutcome::kTaken);
  EXPECT_EQ(attempts, 1);

  answer = RepoAttempt::kBusy;
  EXPECT_EQ(take_repo_guard(attempt, true, time, time), GuardOutcome::kBusy);
  EXPECT_TRUE(time.sleeps.empty()) << "a background batch never waits";

  EXPECT_EQ(take_repo_guard(attempt, false, time, time), GuardOutcome::kBusy);
  // 300 polls of 200 ms make 60,000 ms.
  EXPECT_EQ(time.sleeps.size(), 300u) << "200 ms polls for 60 s";

  time.sleeps.clear();
  // The repository becomes free during the third sleep, so the fourth attempt of this call takes
  // it and no further pause follows.
  time.on_sleep = [&] {
    if (time.sleeps.size() == 3)
      answer = RepoAttempt::kTaken;
  };
  EXPECT_EQ(take_repo_guard(attempt, false, time, time), GuardOutcome::kTaken);
  EXPECT_EQ(time.sleeps.size(), 3u);

  // Yield differs from busy: the outcome is skipped.
  answer = RepoAttempt::kYield;
  EXPECT_EQ(take_repo_guard(attempt, true, time, time), GuardOutcome::kSkipped);
}

TEST(ThreadSpawnTest, NamesOwnStackAndFailureTexts) {
  Counter ran;
  std::string name;
  std::mutex m;
  ThreadSet threads;
  ASSERT_TRUE(threads
                  .start(
                      kSecretWorker.thread,
                      [&] {
                        // Linux limits a thread name to 15 characters and a terminating null, and
                        // pthread_getname_np needs room for all 16.
                        char buf[16] = {};
                        pthread_getname_np(pthread_self(), buf, sizeof buf);
                        {
                          std::lock_guard lock(m);
                          name = buf;
                        }
                        ran.add();
                      },
                      [] {})
                  .ok());
  ASSERT_TRUE(ran.wait_for_at_least(1));
  {
    std::lock_guard lock(m);
    EXPECT_EQ(name, "repo-secrets");
  }
  // A deep frame that the default stack might not hold is fine on an 8 MiB one.
  bool done = false;
  // The call returns after the function has finished on the other thread, so done can be read
  // without a lock.
  ASSERT_TRUE(run_on_own_stack(8u << 20, [&] {
                // Using 6 MiB of the 8 MiB stack and writing to both ends proves the requested
                // size was applied. volatile keeps the compiler from dropping the writes.
                volatile char frame[6u << 20];
                frame[0] = 1;
                frame[sizeof frame - 1] = 1;
                done = frame[0] == 1;
              }).ok());
  EXPECT_TRUE(done);
  // A stack below the system's minimum is refused before anything runs.
  bool ran_tiny = false;
  auto tiny = run_on_own_stack(1, [&] { ran_tiny = true; });
  ASSERT_FALSE(tiny.ok());
  EXPECT_EQ(tiny.error(), ThreadError::kBadSettings);
  EXPECT_FALSE(ran_tiny);

  EXPECT_EQ(spawn_failure_text("启动同步线程", ThreadError::kNoResources),
            "启动同步线程：Resource temporarily unavailable");
  // The thread's own failure_lead supplies the first half of the text and the error code the
  // second.
  EXPECT_EQ((ThreadStartError{kSyncThread, ThreadError::kNoResources}.text()),
            "启动同步线程：Resource temporarily unavailable");
  EXPECT_EQ((ThreadStartError{kAutoLockThread, ThreadError::kNotPermitted}.text()),
            "failed to spawn thread：Operation not permitted");
  EXPECT_EQ(thread_error_from_errno(EAGAIN), ThreadError::kNoResources);
  EXPECT_EQ(thread_error_from_errno(EPERM), ThreadError::kNotPermitted);
  EXPECT_EQ(thread_error_from_errno(EINVAL), ThreadError::kBadSettings);
}

// Stands for an unlocked session in use at this moment, so neither a locked screen nor idle time
// gives the watcher a reason to lock.
struct FakeSession final : SessionActivity {
  bool locked = false;
  std::chrono::milliseconds idle{0};
  bool session_locked() override { return locked; }
  std::chrono::milliseconds idle_time() override { return idle; }
};

// A pass that blocks until it is asked to stop, as a long transfer does.
struct BlockingPass final : WorkerPass {
  Counter started;
  Counter stop_requests;
  Gate released;
  // Blocks without a time limit. A stop that didn't call request_stop would wait for this thread
  // forever.
  std::optional<std::chrono::milliseconds> run() override {
    started.add();
    released.wait();
    return kWorkerPeriod;
  }
  void request_stop() override {
    stop_requests.add();
    released.open();
  }
};

TEST(ThreadSetTest, StopWakesWaitingWorkersCutsALongPassAndJoinsThemAll) {
  RecordingLog log;
  ThreadSet threads;
  // One worker waits for its minute; the other is inside a pass that only a stop ends.
  auto waiting_pass = std::make_shared<BlockingPass>();
  Waker waiting;
  ASSERT_TRUE(start_worker(threads, kQuotaWorker, waiting, waiting_pass, log).ok());
  auto busy_pass = std::make_shared<BlockingPass>();
  Waker busy;
  ASSERT_TRUE(start_worker(threads, kFilesWorker, busy, busy_pass, log).ok());
  // The auto-lock watcher pauses 5 s between ticks; the stop ends its pause.
  ASSERT_TRUE(start_auto_lock_watch(threads,
                                    AutoLockHooks{.auto_lock_minutes = [] { return 0u; },
                                                  .vault_unlocked = [] { return false; },
                                                  .lock_now = [] {},
                                                  .log_info = [](const std::string&) {},
                                                  .log_error = [](const std::string&) {}},
                                    std::make_shared<FakeSession>())
                  .ok());
  busy.wake();
  // The stop must find this worker inside its pass; before that, it could end the worker with no
  // pass run at all.
  ASSERT_TRUE(busy_pass->started.wait_for_at_least(1));
  // A wake queued before the stop gives no further pass.
  busy.wake();

  threads.stop_all();  // returns only once both threads have ended
  EXPECT_TRUE(threads.stopping());
  // Still one pass, although a second wake was queued: the stop takes precedence over waiting
  // wakes.
  EXPECT_EQ(busy_pass->started.value(), 1);
  // Checked before the second stop_all, so it shows what a single stop does.
  EXPECT_EQ(busy_pass->stop_requests.value(), 1);
  EXPECT_EQ(waiting_pass->started.value(), 0) << "the waiting worker ran no pass on its way out";
  waiting.wake();      // a wake after the end reaches nobody and does not block
  threads.stop_all();  // a second stop finds nothing left
}

TEST(ThreadSetTest, AThreadStartedWhileStoppingIsToldAndJoinedToo) {
  ThreadSet threads;
  Counter late_stopped;
  // The threads use this and the counter by reference, and both are destroyed before the set. The
  // explicit stop_all below joins the threads while they still exist.
  StoppableSleeper first_pause;
  // The first thread starts another on its way out, as the sync thread may start a realtime
  // thread while the set is stopping.
  ASSERT_TRUE(threads
                  .start(
                      kSyncThread,
                      [&] {
                        // Sleeps until stop_all calls the stop function, so the late thread is
                        // certain to be started while the set is stopping.
                        first_pause.sleep(std::chrono::hours(1));
                        // Shared by the thread's body and its stop function, both of which outlive
                        // this scope.
                        auto late = std::make_shared<StoppableSleeper>();
                        auto started = threads.start(
                            kSyncEventsThread,
                            [&, late] {
                              // If the late thread were not told to stop, it would sleep for an
                              // hour and stop_all would wait with it.
                              late->sleep(std::chrono::hours(1));
                              late_stopped.add();
                            },
                            [late] { late->stop(); });
                        EXPECT_TRUE(started.ok());
                      },
                      [&] { first_pause.stop(); })
                  .ok());
  threads.stop_all();
  EXPECT_EQ(late_stopped.value(), 1) << "stop_all returned before the late thread was joined";
}

TEST(ThreadSetTest, FinishedThreadsAreJoinedWhenTheNextStarts) {
  ThreadSet threads;
  Counter ended;
  for (int i = 0; i < 50; ++i) {
    // The stop function is empty because the body ends by itself. Each round waits for the
    // previous body to count before starting another thread, and all 50 starts have to succeed.
    ASSERT_TRUE(threads
                    .start(
                        kSyncEventsThread, [&] { ended.add(); }, [] {})
                    .ok());
    ASSERT_TRUE(ended.wait_for_at_least(i + 1));
  }
  threads.stop_all();
  EXPECT_EQ(ended.value(), 50);
}

// Each round sleeps 5 s and then ticks, so the hook of sleep n runs before tick n. Tick 3 throws
// and locks as a precaution; sleep 4 unlocks again; tick 6 sees the clock jump and locks a second
// time. The remaining ticks find the vault locked.
TEST(AutoLockWatchTest, TicksEveryFiveSecondsLocksAfterSleepAndSurvivesFailures) {
  FakeTime time;
  FakeSession session;
  int ticks = 0;
  int locks = 0;
  bool unlocked = true;
  std::vector<std::string> logs;
  AutoLockHooks hooks{
      .auto_lock_minutes = [] { return 15u; },
      .vault_unlocked = [&]() -> bool {
        // The watcher asks this once per tick, so the count of calls is the count of ticks.
        ++ticks;
        // An int slips past a handler for std::exception, so the watcher needs one that catches
        // everything.
        if (ticks == 3)
          throw 42;  // not even a standard exception
        return unlocked;
      },
      .lock_now =
          [&] {
            ++locks;
            // Clearing the flag keeps later ticks from locking again until the hook unlocks.
            unlocked = false;
          },
      .log_info = [&](const std::string& s) { logs.push_back(s); },
      .log_error = [&](const std::string& s) { logs.push_back(s); },
  };
  time.on_sleep = [&] {
    if (time.sleeps.size() == 4)
      unlocked = true;  // the user unlocked again after the failing tick locked
    // Set during the fifth sleep, the jump is applied in the sixth: the wall clock moves 36 s
    // while the monotonic one moves 5 s.
    if (time.sleeps.size() == 5)
      time.extra_wall_jump = 31s;  // the computer slept before the sixth tick
  };
  // The watcher stops once eight ticks have run, with no ninth sleep.
  run_auto_lock_watch(hooks, time, session, time, [&] { return ticks < 8; });
  EXPECT_EQ(time.sleeps, std::vector<std::chrono::milliseconds>(8, 5s));
  EXPECT_EQ(ticks, 8) << "a failing tick does not stop the watcher";
  EXPECT_EQ(locks, 2) << "the failing tick locks to be safe, the tick after sleep locks";
  EXPECT_EQ(logs, (std::vector<std::string>{"自动锁定检查失败", "自动锁定：Sleep"}));
}

}  // namespace
}  // namespace qm::app::shell
