#include "qm/core/util/stack_scrub.h"

#include <array>

#include "qm/core/util/secure_memory.h"

namespace qm {

// Not inlined, so that its frame lies below the caller's, over what the finished calls used.
[[gnu::noinline]] void scrub_stack() {
  std::array<unsigned char, 256 * 1024> area;
  secure_zero(area.data(), area.size());
}

}  // namespace qm
