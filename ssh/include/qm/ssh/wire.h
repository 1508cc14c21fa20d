// ssh/wire.h — reader and writer of the SSH wire data types (uint32, string, mpint, byte) used by
// the agent protocol, key blobs and the OpenSSH private-key container.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/result.h"
#include "qm/core/util/secret.h"

namespace qm::ssh {

enum class WireError : std::uint8_t {
  kIncomplete,    // fewer bytes remain than the field needs
  kTooLong,       // a length is above the caller's named maximum
  kTrailingData,  // bytes are left after a message that must be read whole
  kBadValue,      // a field holds a value its type does not allow
};

template <class T>
using WireResult = Result<T, WireError>;

// The largest number an mpint field may hold, in bytes of its magnitude: 16384 bits, OpenSSH's
// own limit for the numbers of keys and signatures.
inline constexpr std::size_t kMaxMpintBytes = 2048;

// Reads fields from a byte view. Every read either succeeds and advances, or fails and leaves
// the reader exactly where it was.
class WireReader {
 public:
  explicit WireReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t remaining() const { return bytes_.size() - pos_; }
  bool empty() const { return remaining() == 0; }
  std::span<const std::uint8_t> rest() const { return bytes_.subspan(pos_); }

  // One byte; kIncomplete at the end.
  WireResult<std::uint8_t> read_u8();
  // A big-endian 32-bit number; kIncomplete when fewer than 4 bytes remain.
  WireResult<std::uint32_t> read_u32();
  // A length-prefixed string of at most max_len bytes, as a view into the input; kTooLong when
  // the announced length exceeds max_len, kIncomplete when it exceeds what remains.
  WireResult<std::span<const std::uint8_t>> read_string(std::size_t max_len);
  // As read_string, viewed as text.
  WireResult<std::string_view> read_text(std::size_t max_len);
  // An mpint (RFC 4251 section 5) that must not be negative, as the magnitude of its value: big
  // endian, without leading zeros (empty for zero). Leading zero bytes beyond the one a set top
  // bit needs are dropped, as OpenSSH reads them. kBadValue for a negative value (the first
  // byte's top bit set); kTooLong when the field is longer than kMaxMpintBytes and a sign byte,
  // or the value needs more than `max_magnitude` bytes; kIncomplete as read_string.
  WireResult<std::span<const std::uint8_t>> read_mpint(std::size_t max_magnitude);
  // Exactly n raw bytes; kIncomplete when fewer remain.
  WireResult<std::span<const std::uint8_t>> read_bytes(std::size_t n);
  // Succeeds only when nothing is left; kTrailingData otherwise.
  WireResult<void> expect_end() const;

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// Appends fields to a growing buffer. Writing cannot fail; the buffer is wiped when released,
// since it may hold private key fields or signatures.
class WireWriter {
 public:
  void u8(std::uint8_t v);
  void u32(std::uint32_t v);
  void string(std::span<const std::uint8_t> bytes);
  void string(std::string_view text);
  // An mpint from a big-endian unsigned magnitude: leading zeros dropped, a zero byte added when
  // the top bit is set (RFC 4251 section 5).
  void mpint_unsigned(std::span<const std::uint8_t> magnitude);
  void raw(std::span<const std::uint8_t> bytes);

  std::span<const std::uint8_t> view() const { return buf_.view(); }
  std::size_t size() const { return buf_.size(); }
  // Hands the written bytes over; the writer is empty afterwards.
  SecretBytes take() { return std::move(buf_); }
  // A plain copy, for bytes that are not secret (public blobs, replies without keys).
  std::vector<std::uint8_t> copy() const { return {buf_.view().begin(), buf_.view().end()}; }

 private:
  SecretBytes buf_;
};

// Views text as bytes.
inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
// Views bytes as text.
inline std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace qm::ssh
