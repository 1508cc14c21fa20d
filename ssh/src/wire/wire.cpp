// ssh/src/wire/wire.cpp — SSH wire data types. Lengths are compared against what remains, never
// added to a position, so no announced length can wrap the arithmetic.
#include "qm/ssh/wire.h"

namespace qm::ssh {

// Decodes and encodes SSH's big-endian fields. The reader walks bytes_ with pos_, and a failed
// read leaves pos_ where it was, so no field is ever left half consumed. The spans it returns are
// views into bytes_, not copies. The writer appends to buf_, and its strings and integers announce
// their length through u32.
WireResult<std::uint8_t> WireReader::read_u8() {
  if (remaining() < 1)
    return WireError::kIncomplete;
  return bytes_[pos_++];
}

WireResult<std::uint32_t> WireReader::read_u32() {
  if (remaining() < 4)
    return WireError::kIncomplete;
  const auto* p = bytes_.data() + pos_;
  pos_ += 4;
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

WireResult<std::span<const std::uint8_t>> WireReader::read_string(std::size_t max_len) {
  const std::size_t start = pos_;
  QM_TRY_ASSIGN(const std::uint32_t len, read_u32());
  // The limit is checked first, so an oversized length is kTooLong at once and not kIncomplete,
  // which would suggest that more bytes could help.
  if (len > max_len) {
    pos_ = start;
    return WireError::kTooLong;
  }
  if (len > remaining()) {
    pos_ = start;
    return WireError::kIncomplete;
  }
  auto out = bytes_.subspan(pos_, len);
  pos_ += len;
  return out;
}

WireResult<std::string_view> WireReader::read_text(std::size_t max_len) {
  QM_TRY_ASSIGN(auto bytes, read_string(max_len));
  return as_text(bytes);
}

WireResult<std::span<const std::uint8_t>> WireReader::read_mpint(std::size_t max_magnitude) {
  const std::size_t start = pos_;
  // The extra byte leaves room for the zero that precedes a magnitude whose top bit is set.
  QM_TRY_ASSIGN(auto field, read_string(kMaxMpintBytes + 1));
  if (!field.empty() && (field[0] & 0x80) != 0) {
    pos_ = start;
    return WireError::kBadValue;
  }
  std::size_t zeros = 0;
  // An empty field, or one of zeros only, ends as an empty magnitude, which is the value zero.
  while (zeros < field.size() && field[zeros] == 0)
    ++zeros;
  auto magnitude = field.subspan(zeros);
  if (magnitude.size() > max_magnitude || magnitude.size() > kMaxMpintBytes) {
    pos_ = start;
    return WireError::kTooLong;
  }
  return magnitude;
}

WireResult<std::span<const std::uint8_t>> WireReader::read_bytes(std::size_t n) {
  if (n > remaining())
    return WireError::kIncomplete;
  auto out = bytes_.subspan(pos_, n);
  pos_ += n;
  return out;
}

WireResult<void> WireReader::expect_end() const {
  if (!empty())
    return WireError::kTrailingData;
  return {};
}

void WireWriter::u8(std::uint8_t v) {
  buf_.append(std::span<const std::uint8_t>(&v, 1));
}

void WireWriter::u32(std::uint32_t v) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                             static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  buf_.append(b);
}

void WireWriter::string(std::span<const std::uint8_t> bytes) {
  u32(static_cast<std::uint32_t>(bytes.size()));
  buf_.append(bytes);
}

void WireWriter::string(std::string_view text) {
  string(as_bytes(text));
}

// Bytes 00 00 80 lose both zeros, but a leading 80 would read as negative, so one zero is put
// back: the output is 00 00 00 02 00 80. Zero is written as a length of 0 alone.
void WireWriter::mpint_unsigned(std::span<const std::uint8_t> magnitude) {
  std::size_t skip = 0;
  while (skip < magnitude.size() && magnitude[skip] == 0)
    ++skip;
  auto m = magnitude.subspan(skip);
  const bool pad = !m.empty() && (m[0] & 0x80) != 0;
  u32(static_cast<std::uint32_t>(m.size() + (pad ? 1 : 0)));
  if (pad)
    u8(0);
  buf_.append(m);
}

void WireWriter::raw(std::span<const std::uint8_t> bytes) {
  buf_.append(bytes);
}

}  // namespace qm::ssh
