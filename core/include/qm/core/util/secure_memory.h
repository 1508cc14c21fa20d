// core/util/secure_memory.h — zeroing of memory that held secrets, and an allocator that does it.
#pragma once

#include <cstddef>
#include <memory>
#include <span>

namespace qm {

// Overwrites the bytes with zeros in a way the compiler may not remove.
void secure_zero(void* data, std::size_t size);

template <class T, std::size_t N>
void secure_zero(std::span<T, N> bytes) {
  secure_zero(bytes.data(), bytes.size_bytes());
}

// An allocator that zeroes every allocation, over its whole capacity, before freeing it; so a
// container that grows leaves no copy of its old contents behind.
template <class T>
struct ZeroingAllocator {
  using value_type = T;

  ZeroingAllocator() noexcept = default;
  template <class U>
  ZeroingAllocator(const ZeroingAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    secure_zero(p, n * sizeof(T));
    std::allocator<T>{}.deallocate(p, n);
  }

  template <class U>
  bool operator==(const ZeroingAllocator<U>&) const noexcept {
    return true;
  }
};

// Zeroes a buffer however the enclosing scope is left.
template <class T>
class ScrubOnExit {
 public:
  explicit ScrubOnExit(T& buffer) : buffer_(buffer) {}
  ScrubOnExit(const ScrubOnExit&) = delete;
  ScrubOnExit& operator=(const ScrubOnExit&) = delete;
  ~ScrubOnExit() {
    secure_zero(std::data(buffer_), std::size(buffer_) * sizeof(*std::data(buffer_)));
  }

 private:
  T& buffer_;
};

}  // namespace qm
