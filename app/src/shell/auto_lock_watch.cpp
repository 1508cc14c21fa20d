#include "qm/app/shell/auto_lock_watch.h"

namespace qm::app::shell {

void run_auto_lock_watch(const AutoLockHooks& hooks, const Clock& clock, SessionActivity& session,
                         Sleeper& sleeper, const std::function<bool()>& keep_running) {
  std::chrono::system_clock::time_point previous_tick{std::chrono::milliseconds(clock.wall_ms())};
  while (keep_running()) {
    sleeper.sleep(kAutoLockTick);
    if (!keep_running())
      return;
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

Result<void, ThreadStartError> start_auto_lock_watch(ThreadSet& threads, AutoLockHooks hooks,
                                                     std::shared_ptr<SessionActivity> session) {
  auto sleeper = std::make_shared<StoppableSleeper>();
  auto body = [hooks = std::move(hooks), session = std::move(session), sleeper] {
    run_auto_lock_watch(hooks, system_clock(), *session, *sleeper,
                        [&] { return !sleeper->stopped(); });
  };
  return threads.start(kAutoLockThread, std::move(body), [sleeper] { sleeper->stop(); });
}

}  // namespace qm::app::shell
