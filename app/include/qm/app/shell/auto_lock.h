// app/shell/auto_lock.h — locking the unlocked vault by itself: after the configured idle
// time, when the session is locked or switched away, and after the computer slept.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "qm/core/util/clock.h"

namespace qm::app::shell {

enum class LockReason : std::uint8_t { kIdle = 0, kScreenLocked = 1, kSleep = 2, kNone = 255 };

// "Idle", "ScreenLocked" or "Sleep".
const char* lock_reason_name(LockReason reason);

// What the desktop session says about the user. A probe that fails answers "not locked" and
// "idle 0": a missing service must not lock the vault every few seconds.
class SessionActivity {
 public:
  virtual ~SessionActivity() = default;
  virtual bool session_locked() = 0;
  virtual std::chrono::milliseconds idle_time() = 0;
};

// Decides one tick. Replaces `previous_tick` by the time read. A wall-clock gap of more than
// 30 s since the previous tick means the computer slept (a clock moved backwards counts as no
// gap); then a locked session; then idle time at or over the limit.
LockReason idle_lock_reason(std::chrono::system_clock::time_point& previous_tick,
                            std::chrono::milliseconds limit, const Clock& clock,
                            SessionActivity& session);

struct AutoLockHooks {
  std::function<std::uint32_t()> auto_lock_minutes;  // read under the settings mutex
  std::function<bool()> vault_unlocked;              // read under the vault mutex
  std::function<void()> lock_now;
  std::function<void(const std::string&)> log_info;
  std::function<void(const std::string&)> log_error;
};

// One tick of the watcher, every 5 s. The reason is asked at every tick, also while locked, so
// that the previous tick stays current. A failure inside a tick is logged and the watcher
// goes on; if it could not tell whether the vault is unlocked, it locks to be safe.
void auto_lock_tick(std::chrono::system_clock::time_point& previous_tick,
                    const AutoLockHooks& hooks, const Clock& clock, SessionActivity& session);

inline constexpr std::chrono::seconds kAutoLockTick{5};

}  // namespace qm::app::shell
