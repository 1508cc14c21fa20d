/*
 * Counts the CPUs the calling thread may run on, at least 1.
 */
#include "qm/core/util/processors.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace qm {

std::size_t usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof(set), &set) == 0)
    return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
  // A kernel mask larger than cpu_set_t ends up here; hardware_concurrency may return 0.
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace qm
