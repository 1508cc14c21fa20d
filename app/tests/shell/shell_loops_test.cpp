/*
 * Checks the worker and sync loops, the pause between realtime sessions and the channel that wakes
 * the loops. The loops run on the test's own thread against a scripted source: each receive hands
 * out the next step, and the end of the script reads as a disconnect, which makes the loop return.
 * The tests then compare the rounds that ran and the waits the loop asked for.
 */
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "qm/app/shell/worker_loops.h"
#include "qm/app/sync/sync_loop.h"

namespace qm::app::shell {
namespace {

// A wake source that plays back a script and records the waits it was asked for.
template <class T>
class ScriptedSource final : public WakeSource<T> {
 public:
  struct Step {
    WaitOutcome outcome;
    std::optional<T> message;
    std::size_t queued_after = 0;  // messages that pile up while the next pass runs
  };
  explicit ScriptedSource(std::deque<Step> steps) : steps_(std::move(steps)) {}

  // The limit is recorded before the script is looked at, so the last wait, the one answered with
  // a disconnect, is in the list too. A script of n steps thus gives n + 1 waits when the loop
  // runs to its end.
  typename WakeChannel<T>::Received receive(std::optional<milliseconds> limit) override {
    waits.push_back(limit);
    if (steps_.empty())
      return {WaitOutcome::kDisconnected, std::nullopt};
    Step s = steps_.front();
    steps_.pop_front();
    queued_ += s.queued_after;
    return {s.outcome, s.message};
  }
  // Returns only what has piled up since the last drain, while the running total stays available
  // to the test.
  std::size_t drain() override {
    const std::size_t n = queued_;
    drained += n;
    queued_ = 0;
    return n;
  }

  std::vector<std::optional<milliseconds>> waits;
  std::size_t drained = 0;

 private:
  std::deque<Step> steps_;
  std::size_t queued_ = 0;
};

using WakeStep = ScriptedSource<Wake>::Step;

TEST(PassLoopTest, BurstOfWakesGivesOnePassAndWaitsFollowThePass) {
  constexpr milliseconds kSoon{3'000};
  // A wake with five more queued behind it, then a time-out: two passes, not seven.
  ScriptedSource<Wake> wakes({WakeStep{WaitOutcome::kMessage, Wake{}, 5},
                              WakeStep{WaitOutcome::kTimeout, std::nullopt, 0}});
  int passes = 0;
  run_pass_loop(wakes, {.first_wait = kWorkerPeriod, .drain = true, .pass = [&] {
                          ++passes;
                          return passes == 1 ? std::optional(kSoon) : std::optional(kWorkerPeriod);
                        }});
  EXPECT_EQ(passes, 2);
  EXPECT_EQ(wakes.drained, 5u);
  // The first wait is the configured one, and each later wait is what the pass before it returned:
  // 3 s after the first pass, the worker period after the second.
  const std::vector<std::optional<milliseconds>> expected = {kWorkerPeriod, kSoon, kWorkerPeriod};
  EXPECT_EQ(wakes.waits, expected);
}

TEST(PassLoopTest, WithoutDrainEveryWakeGivesItsOwnTick) {
  // The two messages queued behind the first step are there to show that they are left alone when
  // draining is off.
  ScriptedSource<Wake> wakes({WakeStep{WaitOutcome::kMessage, Wake{}, 2},
                              WakeStep{WaitOutcome::kMessage, Wake{}, 0},
                              WakeStep{WaitOutcome::kMessage, Wake{}, 0}});
  int passes = 0;
  run_pass_loop(wakes, {.first_wait = kWorkerPeriod, .drain = false, .pass = [&] {
                          ++passes;
                          return std::optional(kWorkerPeriod);
                        }});
  EXPECT_EQ(passes, 3);
  EXPECT_EQ(wakes.drained, 0u);
}

TEST(PassLoopTest, KeyFileWorkerWaitsWithoutLimit) {
  ScriptedSource<Wake> wakes({WakeStep{WaitOutcome::kMessage, Wake{}, 0}});
  run_pass_loop(wakes, {.first_wait = std::nullopt, .drain = true, .pass = [] {
                          return std::optional<milliseconds>();
                        }});
  // An empty limit means waiting until a wake comes. The pass returns an empty limit as well, so
  // the loop goes back to an open-ended wait instead of a timed one.
  EXPECT_EQ(wakes.waits, (std::vector<std::optional<milliseconds>>{std::nullopt, std::nullopt}));
}

using SyncStep = ScriptedSource<SyncSignal>::Step;

TEST(SyncLoopTest, RoundsQuietPeriodAndRestarts) {
  // Realtime starts once before the first wait, so each expected log begins with "rt". A local
  // change opens a quiet wait, and signals that arrive during it are absorbed, even a sync-now;
  // the round runs when that wait times out. A restart in the quiet wait still starts realtime
  // again.
  const struct {
    const char* name;
    std::deque<SyncStep> steps;
    std::vector<std::string> expected;  // "rt" = realtime started, "round" = sync round
  } kCases[] = {
      {"no_round_before_the_first_wait", {}, {"rt"}},
      {"timeout_and_sync_now_each_run_a_round",
       {{WaitOutcome::kTimeout, std::nullopt}, {WaitOutcome::kMessage, SyncSignal::kSyncNow}},
       {"rt", "round", "round"}},
      {"local_changes_collapse_into_one_round",
       {{WaitOutcome::kMessage, SyncSignal::kLocalChange},
        {WaitOutcome::kMessage, SyncSignal::kLocalChange},
        {WaitOutcome::kMessage, SyncSignal::kSyncNow},
        {WaitOutcome::kTimeout, std::nullopt}},
       {"rt", "round"}},
      {"restart_starts_a_new_generation_then_a_round",
       {{WaitOutcome::kMessage, SyncSignal::kRestartRealtime}},
       {"rt", "rt", "round"}},
      {"restart_during_the_quiet_wait_is_not_lost",
       {{WaitOutcome::kMessage, SyncSignal::kLocalChange},
        {WaitOutcome::kMessage, SyncSignal::kRestartRealtime},
        {WaitOutcome::kTimeout, std::nullopt}},
       {"rt", "rt", "round"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ScriptedSource<SyncSignal> signals(c.steps);
    std::vector<std::string> log;
    run_sync_loop(signals, {.start_realtime = [&] { log.push_back("rt"); },
                            .sync_round =
                                [&] {
                                  log.push_back("round");
                                  return std::optional(kSyncPeriod);
                                }});
    EXPECT_EQ(log, c.expected);
  }
}

TEST(SyncLoopTest, QuietWaitsAreOnePointFiveSeconds) {
  ScriptedSource<SyncSignal> signals({{WaitOutcome::kMessage, SyncSignal::kLocalChange},
                                      {WaitOutcome::kMessage, SyncSignal::kLocalChange},
                                      {WaitOutcome::kTimeout, std::nullopt}});
  run_sync_loop(signals,
                {.start_realtime = [] {}, .sync_round = [] { return std::optional(kSyncPeriod); }});
  // The first change ends the long wait and opens a quiet one, the second change opens a new quiet
  // wait, and the time-out of that one runs the round, after which the loop returns to the long
  // wait.
  const std::vector<std::optional<milliseconds>> expected = {kSyncPeriod, kSyncQuiet, kSyncQuiet,
                                                             kSyncPeriod};
  EXPECT_EQ(signals.waits, expected);
}

TEST(SyncLoopTest, ARoundThatAnswersNoWaitIsFollowedByTheNextAtOnce) {
  ScriptedSource<SyncSignal> signals({{WaitOutcome::kMessage, SyncSignal::kSyncNow},
                                      {WaitOutcome::kTimeout, std::nullopt},
                                      {WaitOutcome::kTimeout, std::nullopt}});
  // One answer for each expected round. Keep this list as long as the script, since taking the
  // front needs an entry to be there.
  std::deque<milliseconds> answers = {milliseconds{0}, milliseconds{0}, kSyncPeriod};
  run_sync_loop(signals, {.start_realtime = [] {},
                          .sync_round =
                              [&] {
                                const milliseconds next = answers.front();
                                answers.pop_front();
                                return std::optional(next);
                              }});
  EXPECT_TRUE(answers.empty()) << "three rounds";
  // A zero wait is still a call to receive, so the loop sees a signal or a disconnect between
  // rounds that follow each other at once.
  const std::vector<std::optional<milliseconds>> expected = {kSyncPeriod, milliseconds{0},
                                                             milliseconds{0}, kSyncPeriod};
  EXPECT_EQ(signals.waits, expected);
}

TEST(RealtimeBackoffTest, DoublesToSixtySecondsAndResetsAfterACleanEnd) {
  RealtimeBackoff b;
  std::vector<long> pauses;
  for (int i = 0; i < 7; ++i)
    pauses.push_back(b.after_session(false).count() / 1000);
  // The sixth pause would be 64 s by doubling and is cut to 60 s, where it then stays.
  EXPECT_EQ(pauses, (std::vector<long>{2, 4, 8, 16, 32, 60, 60}));
  // A clean end brings the pause back to 2 s but counts as a step itself, so the next failure
  // waits 4 s and not 2 s.
  EXPECT_EQ(b.after_session(true).count(), 2000);
  EXPECT_EQ(b.after_session(false).count(), 4000);
}

TEST(WakeChannelTest, ReceivesDrainsTimesOutAndDisconnects) {
  WakeChannel<int> ch;
  EXPECT_EQ(ch.receive(milliseconds(1)).outcome, WaitOutcome::kTimeout);
  ch.send(1);
  ch.send(2);
  ch.send(3);
  auto first = ch.receive(std::nullopt);
  EXPECT_EQ(first.outcome, WaitOutcome::kMessage);
  EXPECT_EQ(first.message, 1);
  // Three were sent and one was received, so two are left to drain.
  EXPECT_EQ(ch.drain(), 2u);
  ch.close();
  // The channel is empty and the wait has no limit, so only the close lets this call return.
  EXPECT_EQ(ch.receive(std::nullopt).outcome, WaitOutcome::kDisconnected);
}

}  // namespace
}  // namespace qm::app::shell
