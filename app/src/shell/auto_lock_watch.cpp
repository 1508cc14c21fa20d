#include "qm/app/shell/auto_lock_watch.h"

#include "qm/app/shell/thread_spawn.h"

namespace qm::app::shell {

std::chrono::system_clock::time_point SystemWallClock::now() {
  return std::chrono::system_clock::now();
}

void run_auto_lock_watch(const AutoLockHooks& hooks, WallClock& clock, SessionActivity& session,
                         Sleeper& sleeper, const std::function<bool()>& keep_running) {
  auto previous_tick = clock.now();
  while (keep_running()) {
    sleeper.sleep(kAutoLockTick);
    try {
      auto_lock_tick(previous_tick, hooks, clock, session);
    } catch (...) {
      // auto_lock_tick stops every standard exception itself; anything else must not end the
      // only thing that locks an unattended vault either, and locking is the safe answer.
      try {
        hooks.log_error("自动锁定检查失败");
        hooks.lock_now();
      } catch (...) {
      }
    }
  }
}

Result<void, std::string> start_auto_lock_watch(AutoLockHooks hooks,
                                                std::shared_ptr<SessionActivity> session) {
  auto started = spawn_detached({}, [hooks = std::move(hooks), session = std::move(session)] {
    SystemWallClock clock;
    ThreadSleeper sleeper;
    run_auto_lock_watch(hooks, clock, *session, sleeper, [] { return true; });
  });
  if (!started.ok())
    return fail(spawn_failure_text(kSpawnFailed, started.error()));
  return {};
}

}  // namespace qm::app::shell
