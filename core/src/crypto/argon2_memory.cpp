#include "argon2_memory.h"

#include <argon2.h>
#include <sys/mman.h>

namespace qm::core::argon2_memory {
namespace {

constexpr std::uintptr_t kHugePage = 2u << 20;

// Whole huge pages: the mapping's length, which release computes again from the same size.
std::size_t mapped_length(std::size_t bytes) {
  return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

}  // namespace

int allocate(std::uint8_t** memory, std::size_t bytes) {
  const std::size_t length = mapped_length(bytes);
  // One huge page more than needed, so that an aligned start lies inside; the ends beyond the
  // aligned part are unmapped at once.
  void* raw = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED)
    return ARGON2_MEMORY_ALLOCATION_ERROR;
  const auto base = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t start = (base + kHugePage - 1) & ~(kHugePage - 1);
  if (start > base)
    (void)::munmap(raw, start - base);
  if (const std::size_t tail = kHugePage - (start - base); tail > 0)
    (void)::munmap(reinterpret_cast<void*>(start + length), tail);
  (void)::madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
  *memory = reinterpret_cast<std::uint8_t*>(start);
  return ARGON2_OK;
}

void release(std::uint8_t* memory, std::size_t bytes) {
  (void)::munmap(memory, mapped_length(bytes));
}

}  // namespace qm::core::argon2_memory
