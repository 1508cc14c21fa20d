// app/shell/auto_lock_watch.h — the auto-lock watcher's thread: a tick every 5 s until the
// program ends.
#pragma once

#include <functional>
#include <memory>

#include "qm/app/shell/auto_lock.h"
#include "qm/app/shell/sleeper.h"
#include "qm/app/shell/thread_set.h"
#include "qm/core/result.h"

namespace qm::app::shell {

// The watcher's body: records the previous tick, then sleeps 5 s and ticks, for as long as
// `keep_running` answers true, which it asks before each sleep and again before each tick (in
// the program: until the thread is told to stop). Nothing that happens inside a tick ends the
// loop.
void run_auto_lock_watch(const AutoLockHooks& hooks, const Clock& clock, SessionActivity& session,
                         Sleeper& sleeper, const std::function<bool()>& keep_running);

// The auto-lock watcher's thread, unnamed.
inline constexpr ThreadName kAutoLockThread{"", kSpawnFailed};

// Starts the watcher on an unnamed thread of `threads` that owns what it is given; the set's stop
// ends its pause at once, and no tick runs after it. Fails with the auto-lock thread and the
// system's reason.
Result<void, ThreadStartError> start_auto_lock_watch(ThreadSet& threads, AutoLockHooks hooks,
                                                     std::shared_ptr<SessionActivity> session);

}  // namespace qm::app::shell
