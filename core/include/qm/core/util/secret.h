// core/util/secret.h — move-only buffers for keys, passwords and decrypted secrets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/util/secure_memory.h"

namespace qm {

// Bytes that are overwritten with zeros when released, when they grow and when moved from.
// Cannot be copied implicitly; hands out views only.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::size_t size) : bytes_(size, 0) {}
  explicit SecretBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}
  // Takes a copy of the given bytes, which the caller still has to wipe.
  static SecretBytes copy_of(std::string_view text);

  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  SecretBytes(SecretBytes&& other) noexcept;
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  ~SecretBytes() = default;

  // An explicit copy, for the rare place that must keep two.
  SecretBytes clone() const { return SecretBytes(view()); }

  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::uint8_t* data() { return bytes_.data(); }
  std::span<const std::uint8_t> view() const { return bytes_; }
  std::span<std::uint8_t> span() { return bytes_; }
  std::string_view as_text() const {
    return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
  }

  // Bytes added by growing are zeros.
  void resize(std::size_t size);
  // Grows without writing the new bytes, for a caller that fills every one of them at once (a
  // file of hundreds of MiB read back in place); shrinks as resize does.
  void resize_for_overwrite(std::size_t size) { bytes_.resize(size); }
  void reserve(std::size_t size) { bytes_.reserve(size); }
  void append(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }
  void clear();

  // Constant-time comparison; different lengths compare unequal.
  bool equals(std::span<const std::uint8_t> other) const;

 private:
  // Elements made without a value are left unwritten; resize writes the zeros itself. Buffers
  // of whole files are asked to be backed by huge pages, which makes filling them far cheaper.
  struct Allocator : ZeroingAllocator<std::uint8_t> {
    template <class U>
    struct rebind {
      using other = Allocator;
    };
    std::uint8_t* allocate(std::size_t n);
    void construct(std::uint8_t* p) noexcept { ::new (static_cast<void*>(p)) std::uint8_t; }
    template <class V>
    void construct(std::uint8_t* p, V&& value) noexcept {
      ::new (static_cast<void*>(p)) std::uint8_t(static_cast<std::uint8_t>(value));
    }
  };

  std::vector<std::uint8_t, Allocator> bytes_;
};

// Text that holds a secret (a password, a Secret Key text). Zeroed when released, on every
// reallocation and when moved from, including text held in the small-string buffer.
class SecretString {
 public:
  SecretString() = default;
  explicit SecretString(std::string_view text) : text_(text) {}
  SecretString(const SecretString&) = delete;
  SecretString& operator=(const SecretString&) = delete;
  SecretString(SecretString&& other) noexcept;
  SecretString& operator=(SecretString&& other) noexcept;
  ~SecretString() { wipe(); }

  SecretString clone() const { return SecretString(view()); }

  std::string_view view() const { return text_; }
  std::span<const std::uint8_t> bytes() const {
    return {reinterpret_cast<const std::uint8_t*>(text_.data()), text_.size()};
  }
  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }

  void append(std::string_view text) { text_.append(text); }
  void push_back(char c) { text_.push_back(c); }
  void reserve(std::size_t n) { text_.reserve(n); }
  void clear() { wipe(); }

 private:
  using Storage = std::basic_string<char, std::char_traits<char>, ZeroingAllocator<char>>;
  void wipe();

  Storage text_;
};

}  // namespace qm
