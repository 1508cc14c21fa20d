// core/util/clock.h — wall-clock time as stored and sent: milliseconds since the Unix epoch.
#pragma once

#include <cstdint>

namespace qm {

// The current wall-clock time in milliseconds since the Unix epoch; 0 before 1970.
std::int64_t now_ms();

}  // namespace qm
