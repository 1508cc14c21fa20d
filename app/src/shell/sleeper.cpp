/*
 * Lets a loop pause for a given time, either plainly or in a way that another thread can cut
 * short.
 */
#include "qm/app/shell/sleeper.h"

#include <thread>

namespace qm::app::shell {

void ThreadSleeper::sleep(std::chrono::milliseconds pause) {
  std::this_thread::sleep_for(pause);
}

void StoppableSleeper::sleep(std::chrono::milliseconds pause) {
  std::unique_lock lock(mutex_);
  // The predicate makes a stop that came before the wait return at once, and sends a spurious
  // wakeup back to waiting.
  changed_.wait_for(lock, pause, [this] { return stopped_; });
}

void StoppableSleeper::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

bool StoppableSleeper::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

}  // namespace qm::app::shell
