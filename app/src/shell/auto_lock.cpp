/*
 * Decides at a tick whether the vault must be locked, and locks it. A tick reads the limit and the
 * vault's state, asks for a reason and calls lock_now if there is one and the vault is open. A
 * standard exception during the check leads to a lock attempt as well.
 */
#include "qm/app/shell/auto_lock.h"

namespace qm::app::shell {

const char* lock_reason_name(LockReason reason) {
  switch (reason) {
    case LockReason::kIdle:
      return "Idle";
    case LockReason::kScreenLocked:
      return "ScreenLocked";
    case LockReason::kSleep:
      return "Sleep";
    case LockReason::kNone:
      break;
  }
  return "None";
}

LockReason idle_lock_reason(std::chrono::system_clock::time_point& previous_tick,
                            std::chrono::milliseconds limit, const Clock& clock,
                            SessionActivity& session) {
  const std::chrono::system_clock::time_point now{std::chrono::milliseconds(clock.wall_ms())};
  const auto gap =
      now > previous_tick ? now - previous_tick : std::chrono::system_clock::duration{};
  previous_tick = now;
  // Ticks stop while the machine sleeps, so a long gap in wall time counts as sleep: 31 seconds
  // does, exactly 30 does not. A clock set back gives a gap of zero.
  if (gap > std::chrono::seconds(30))
    return LockReason::kSleep;
  if (session.session_locked())
    return LockReason::kScreenLocked;
  if (session.idle_time() >= limit)
    return LockReason::kIdle;
  return LockReason::kNone;
}

void auto_lock_tick(std::chrono::system_clock::time_point& previous_tick,
                    const AutoLockHooks& hooks, const Clock& clock, SessionActivity& session) {
  try {
    const std::uint32_t minutes = hooks.auto_lock_minutes();
    const bool unlocked = hooks.vault_unlocked();
    // This runs even for a locked vault because it moves previous_tick on; otherwise the time
    // spent locked would look like sleep at the first tick after unlocking.
    const LockReason reason =
        idle_lock_reason(previous_tick, std::chrono::minutes(minutes), clock, session);
    if (!unlocked || reason == LockReason::kNone)
      return;
    hooks.log_info(std::string("自动锁定：") + lock_reason_name(reason));
    hooks.lock_now();
  } catch (const std::exception& e) {
    hooks.log_error(std::string("自动锁定检查失败：") + e.what());
    try {
      hooks.lock_now();
    } catch (...) {
      // Nothing more can be done in this tick; the next one tries again.
    }
  }
}

}  // namespace qm::app::shell
