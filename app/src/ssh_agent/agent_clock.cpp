/*
 * Gives the agent its wall-clock time from the shared now_ms.
 */
#include "qm/app/ssh_agent/agent_clock.h"

#include "qm/core/util/clock.h"

namespace qm::app {

std::int64_t SystemAgentClock::wall_ms() {
  return now_ms();
}

}  // namespace qm::app
