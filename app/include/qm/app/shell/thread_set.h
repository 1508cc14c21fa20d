// app/shell/thread_set.h — the program's long-lived threads, owned by the start-up wiring. Each
// thread is started together with the way to tell it to stop; when the program ends, every one
// is told and then joined, before the states the threads use are released.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "qm/app/shell/thread_error.h"
#include "qm/core/result.h"

namespace qm::app::shell {

class ThreadSet {
 public:
  ThreadSet() = default;
  // Stops and joins what is left (stop_all).
  ~ThreadSet();
  ThreadSet(const ThreadSet&) = delete;
  ThreadSet& operator=(const ThreadSet&) = delete;

  // Starts `body` on a new thread with the name of `thread`, owned by the set. `stop` asks the
  // body to return soon (it ends the body's waits and cuts its blocking step short); it must not
  // block, may be called from any thread, and may be called after the body has returned. When
  // the set is stopping already, the new thread is told to stop at once. An exception escaping
  // `body` is caught and dropped, so that it cannot end the process. Threads that have finished
  // are joined here. Fails with the system's reason; nothing was started then and `stop` is
  // never called.
  Result<void, ThreadStartError> start(const ThreadName& thread, std::function<void()> body,
                                       std::function<void()> stop);

  // Tells every thread to stop, the newest first, then joins each; threads that were started
  // meanwhile (by a thread of the set) are told and joined as well. Returns once none is left;
  // later calls return at once. Must not be called from a thread of the set.
  void stop_all();

  // Whether stop_all has begun.
  bool stopping() const;

 private:
  struct Owned {
    std::thread thread;
    std::function<void()> stop;
    std::shared_ptr<std::atomic<bool>> finished;
  };

  // Takes the entries whose body has returned out of the set, for joining outside the lock.
  std::vector<Owned> take_finished_locked();

  mutable std::mutex mutex_;
  std::vector<Owned> owned_;
  bool stopping_ = false;
};

}  // namespace qm::app::shell
