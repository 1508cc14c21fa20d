/*
 * Wipes memory through libsodium, so that the compiler does not drop the writes as dead.
 */
#include "qm/core/util/secure_memory.h"

#include <sodium.h>

namespace qm {

void secure_zero(void* data, std::size_t size) {
  if (size != 0)
    sodium_memzero(data, size);
}

}  // namespace qm
