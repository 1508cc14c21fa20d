// media/src/byte_view.h — bounds-checked reads of fixed-layout fields from a byte span, shared
// by the signature table, the EXIF block finder and the metadata strippers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qm::media::bytes {

using Bytes = std::span<const std::uint8_t>;

// True when `text` lies in `data` at `offset`; false when any of it is past the end.
inline bool has_at(Bytes data, std::size_t offset, std::string_view text) {
  if (offset > data.size() || text.size() > data.size() - offset)
    return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (data[offset + i] != static_cast<std::uint8_t>(text[i]))
      return false;
  }
  return true;
}

// True when `text` occurs anywhere in the first `limit` bytes of `data`.
inline bool contains(Bytes data, std::string_view text, std::size_t limit) {
  const std::size_t end = data.size() < limit ? data.size() : limit;
  if (text.size() > end)
    return false;
  for (std::size_t i = 0; i + text.size() <= end; ++i) {
    if (has_at(data, i, text))
      return true;
  }
  return false;
}

inline std::optional<std::uint16_t> be16(Bytes data, std::size_t offset) {
  if (offset > data.size() || data.size() - offset < 2)
    return std::nullopt;
  return static_cast<std::uint16_t>(data[offset] << 8 | data[offset + 1]);
}

inline std::optional<std::uint16_t> le16(Bytes data, std::size_t offset) {
  if (offset > data.size() || data.size() - offset < 2)
    return std::nullopt;
  return static_cast<std::uint16_t>(data[offset + 1] << 8 | data[offset]);
}

inline std::optional<std::uint32_t> be32(Bytes data, std::size_t offset) {
  if (offset > data.size() || data.size() - offset < 4)
    return std::nullopt;
  return static_cast<std::uint32_t>(data[offset]) << 24 |
         static_cast<std::uint32_t>(data[offset + 1]) << 16 |
         static_cast<std::uint32_t>(data[offset + 2]) << 8 | data[offset + 3];
}

inline std::optional<std::uint32_t> le32(Bytes data, std::size_t offset) {
  if (offset > data.size() || data.size() - offset < 4)
    return std::nullopt;
  return static_cast<std::uint32_t>(data[offset + 3]) << 24 |
         static_cast<std::uint32_t>(data[offset + 2]) << 16 |
         static_cast<std::uint32_t>(data[offset + 1]) << 8 | data[offset];
}

}  // namespace qm::media::bytes
