// core/util/processors.h — how many processors the program may run on, for the work that is
// spread over helper threads.
#pragma once

#include <cstddef>

namespace qm {

// The processors of the program's affinity mask (a program pinned to two cores counts two,
// where std::thread::hardware_concurrency counts every processor of the machine); at least 1.
std::size_t usable_processors();

}  // namespace qm
