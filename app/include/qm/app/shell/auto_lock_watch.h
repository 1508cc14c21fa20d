// app/shell/auto_lock_watch.h — the auto-lock watcher's thread: a tick every 5 s for the life of
// the program.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "qm/app/shell/auto_lock.h"
#include "qm/app/shell/sleeper.h"
#include "qm/core/result.h"

namespace qm::app::shell {

// The system's wall clock.
class SystemWallClock final : public WallClock {
 public:
  std::chrono::system_clock::time_point now() override;
};

// The watcher's body: records the previous tick, then sleeps 5 s and ticks, for as long as
// `keep_running` answers true (always, in the program). Nothing that happens inside a tick ends
// the loop.
void run_auto_lock_watch(const AutoLockHooks& hooks, WallClock& clock, SessionActivity& session,
                         Sleeper& sleeper, const std::function<bool()>& keep_running);

// Starts the watcher on an unnamed detached thread that owns what it is given. Fails with
// "failed to spawn thread：<system error>".
Result<void, std::string> start_auto_lock_watch(AutoLockHooks hooks,
                                                std::shared_ptr<SessionActivity> session);

}  // namespace qm::app::shell
