/*
 * Checks the decision to lock an idle vault and the periodic tick that acts on it. The clock and
 * the session are fakes that the tests set by hand, so no test waits for real time. The decision
 * compares the time of the previous tick with the present one and then looks at the session; the
 * tick reaches the vault and the log through hooks, which the test uses to count locks and collect
 * messages.
 */
#include "qm/app/shell/auto_lock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace qm::app::shell {
namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::system_clock::time_point;

struct FakeClock final : Clock {
  TimePoint t{std::chrono::seconds(1'700'000'000)};
  std::int64_t wall_ms() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  }
  std::chrono::steady_clock::time_point monotonic() const override { return {}; }
};

struct AutoLockFakeSession final : SessionActivity {
  bool locked = false;
  std::chrono::milliseconds idle{0};
  bool session_locked() override { return locked; }
  std::chrono::milliseconds idle_time() override { return idle; }
};

TEST(IdleLockReasonTest, SleepThenLockedSessionThenIdle) {
  // The cases fix the order of the checks and their edges. A gap must exceed 30 s to count as
  // sleep, so 30000 ms gives no lock and 30001 ms does, while idle time locks as soon as it equals
  // the limit.
  const struct {
    const char* name;
    std::chrono::milliseconds gap;
    bool locked;
    std::chrono::milliseconds idle;
    std::chrono::milliseconds limit;
    LockReason expected;
  } kCases[] = {
      {"normal_tick", 5s, false, 10s, 900s, LockReason::kNone},
      {"exactly_thirty_seconds_is_not_sleep", 30s, false, 0s, 900s, LockReason::kNone},
      {"thirty_seconds_and_a_millisecond_is_sleep", 30001ms, false, 0s, 900s, LockReason::kSleep},
      {"sleep_wins_over_recent_input", 3600s, true, 0s, 900s, LockReason::kSleep},
      {"locked_session_with_recent_input", 5s, true, 0s, 900s, LockReason::kScreenLocked},
      {"idle_just_below_the_limit", 5s, false, 899999ms, 900s, LockReason::kNone},
      {"idle_at_the_limit", 5s, false, 900s, 900s, LockReason::kIdle},
      {"limit_zero_locks_at_once", 5s, false, 0s, 0s, LockReason::kIdle},
      {"clock_moved_backwards_is_no_gap", -3600s, false, 0s, 900s, LockReason::kNone},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeClock clock;
    AutoLockFakeSession session;
    session.locked = c.locked;
    session.idle = c.idle;
    TimePoint previous = clock.t;
    clock.t += c.gap;
    EXPECT_EQ(idle_lock_reason(previous, c.limit, clock, session), c.expected);
    // If the old time were kept, ordinary ticks would add up to a gap that looks like sleep.
    EXPECT_EQ(previous, clock.t) << "the tick is replaced by the time read";
  }
}

TEST(AutoLockTickTest, LocksOnlyAnUnlockedVaultAndSurvivesAFailingTick) {
  FakeClock clock;
  AutoLockFakeSession session;
  // One second over the 15 minutes (900 s) set in the hooks. The clock moves only 5 s before each
  // tick, so the lock comes from idle time and not from a sleep gap.
  session.idle = 901s;
  std::vector<std::string> logs;
  int locks = 0;
  bool unlocked = true;
  bool throw_on_read = false;
  AutoLockHooks hooks{
      .auto_lock_minutes = [] { return 15u; },
      .vault_unlocked =
          [&] {
            if (throw_on_read)
              throw std::runtime_error("vault state unreadable");
            return unlocked;
          },
      .lock_now = [&] { ++locks; },
      .log_info = [&](const std::string& s) { logs.push_back(s); },
      .log_error = [&](const std::string& s) { logs.push_back(s); },
  };
  TimePoint previous = clock.t;
  clock.t += 5s;
  auto_lock_tick(previous, hooks, clock, session);
  EXPECT_EQ(locks, 1);
  EXPECT_EQ(logs.back(), "自动锁定：Idle");

  unlocked = false;
  logs.clear();
  clock.t += 5s;
  auto_lock_tick(previous, hooks, clock, session);
  EXPECT_EQ(locks, 1) << "a locked vault is left alone";
  EXPECT_TRUE(logs.empty());

  // The vault still counts as locked here, so the second lock can only come from the failed read.
  throw_on_read = true;
  clock.t += 5s;
  auto_lock_tick(previous, hooks, clock, session);
  EXPECT_EQ(locks, 2) << "when the state cannot be read, locking is the safe answer";
}

}  // namespace
}  // namespace qm::app::shell
