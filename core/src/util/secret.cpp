#include "qm/core/util/secret.h"

#include <sodium.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>

namespace qm {

SecretBytes SecretBytes::copy_of(std::string_view text) {
  return SecretBytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {
  other.bytes_.clear();
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    clear();
    bytes_ = std::move(other.bytes_);
    other.bytes_.clear();
  }
  return *this;
}

namespace {

// Large enough that the allocation is a mapping of its own, never a piece of the heap: glibc
// maps every allocation of 32 MiB or more apart, however it moves its threshold.
constexpr std::size_t kHugePageBuffer = 32u << 20;
constexpr std::uintptr_t kHugePage = 2u << 20;

// Asks for huge pages over the whole 2 MiB pages inside the buffer; only advice, so a refusal
// changes nothing.
void advise_huge_pages(std::uint8_t* data, std::size_t size) {
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHugePage - 1);
  if (begin < end)
    (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace

std::uint8_t* SecretBytes::Allocator::allocate(std::size_t n) {
  std::uint8_t* data = ZeroingAllocator<std::uint8_t>::allocate(n);
  if (n >= kHugePageBuffer)
    advise_huge_pages(data, n);
  return data;
}

void SecretBytes::resize(std::size_t size) {
  const std::size_t old = bytes_.size();
  bytes_.resize(size);
  if (size > old)
    std::memset(bytes_.data() + old, 0, size - old);
}

void SecretBytes::clear() {
  secure_zero(bytes_.data(), bytes_.size());
  bytes_.clear();
}

bool SecretBytes::equals(std::span<const std::uint8_t> other) const {
  if (other.size() != bytes_.size())
    return false;
  if (bytes_.empty())
    return true;
  return sodium_memcmp(bytes_.data(), other.data(), bytes_.size()) == 0;
}

SecretString::SecretString(SecretString&& other) noexcept : text_(std::move(other.text_)) {
  // A short text was copied out of the other's small-string buffer; wipe what stayed there.
  other.wipe();
}

SecretString& SecretString::operator=(SecretString&& other) noexcept {
  if (this != &other) {
    wipe();
    text_ = std::move(other.text_);
    other.wipe();
  }
  return *this;
}

void SecretString::wipe() {
  // Zero the whole capacity, not just the length: earlier, longer contents may linger there.
  secure_zero(text_.data(), text_.capacity());
  text_.clear();
}

}  // namespace qm
