#include "qm/app/shell/sleeper.h"

#include <thread>

namespace qm::app::shell {

void ThreadSleeper::sleep(std::chrono::milliseconds pause) {
  std::this_thread::sleep_for(pause);
}

std::chrono::steady_clock::time_point SystemSteadyClock::now() {
  return std::chrono::steady_clock::now();
}

}  // namespace qm::app::shell
