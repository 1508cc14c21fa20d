// core/src/crypto/argon2_memory.h — the memory libargon2 fills during a derivation, handed to it
// through its context's allocate/free callbacks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qm::core::argon2_memory {

// One anonymous mapping of its own, starting on a 2 MiB boundary and advised for huge pages, so
// that filling 256 MiB takes 128 page faults instead of 65,536. Where huge pages are refused
// the advice changes nothing and the memory is ordinary pages. Answers ARGON2_OK, or
// ARGON2_MEMORY_ALLOCATION_ERROR when the mapping cannot be made.
int allocate(std::uint8_t** memory, std::size_t bytes);

// Unmaps what allocate gave. libargon2 wipes the blocks before it calls this.
void release(std::uint8_t* memory, std::size_t bytes);

}  // namespace qm::core::argon2_memory
