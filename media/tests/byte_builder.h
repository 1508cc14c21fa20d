// media/tests/byte_builder.h — small helpers that assemble hand-made file fixtures.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace qm::media::testing {

using ByteVec = std::vector<std::uint8_t>;

inline ByteVec bytes_of(std::string_view text) {
  return ByteVec(text.begin(), text.end());
}

// Concatenates the given pieces in order.
inline ByteVec cat(std::initializer_list<ByteVec> parts) {
  ByteVec out;
  for (const auto& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline void put_be16(ByteVec& v, std::uint32_t x) {
  v.push_back(static_cast<std::uint8_t>(x >> 8));
  v.push_back(static_cast<std::uint8_t>(x));
}

inline void put_be32(ByteVec& v, std::uint32_t x) {
  put_be16(v, x >> 16);
  put_be16(v, x & 0xFFFF);
}

inline void put_le16(ByteVec& v, std::uint32_t x) {
  v.push_back(static_cast<std::uint8_t>(x));
  v.push_back(static_cast<std::uint8_t>(x >> 8));
}

inline void put_le32(ByteVec& v, std::uint32_t x) {
  put_le16(v, x & 0xFFFF);
  put_le16(v, x >> 16);
}

// A JPEG marker segment: FF, the marker, the big-endian length and the payload.
inline ByteVec jpeg_segment(std::uint8_t marker, const ByteVec& payload) {
  ByteVec v{0xFF, marker};
  put_be16(v, static_cast<std::uint32_t>(payload.size() + 2));
  v.insert(v.end(), payload.begin(), payload.end());
  return v;
}

// A PNG chunk with a dummy CRC (the stripper neither checks nor recomputes it).
inline ByteVec png_chunk(std::string_view type, const ByteVec& data) {
  ByteVec v;
  v.reserve(12 + data.size());
  put_be32(v, static_cast<std::uint32_t>(data.size()));
  for (char c : type)
    v.push_back(static_cast<std::uint8_t>(c));
  v.insert(v.end(), data.begin(), data.end());
  for (std::uint8_t c : {0xC1, 0xC2, 0xC3, 0xC4})
    v.push_back(c);
  return v;
}

// A RIFF chunk with its pad byte when the size is odd.
inline ByteVec riff_chunk(std::string_view type, const ByteVec& data) {
  ByteVec v(type.begin(), type.end());
  put_le32(v, static_cast<std::uint32_t>(data.size()));
  v.insert(v.end(), data.begin(), data.end());
  if (data.size() % 2 == 1)
    v.push_back(0);
  return v;
}

// A WebP file around the given chunks, with a correct RIFF size.
inline ByteVec webp_file(std::initializer_list<ByteVec> chunks) {
  ByteVec body = cat(chunks);
  ByteVec v = bytes_of("RIFF");
  put_le32(v, static_cast<std::uint32_t>(body.size() + 4));
  v.insert(v.end(), {'W', 'E', 'B', 'P'});
  v.insert(v.end(), body.begin(), body.end());
  return v;
}

// A zip local file header followed by its data, stored (method 0) or marked deflated (8).
inline ByteVec zip_local_entry(std::string_view name, std::string_view data, bool stored = true) {
  ByteVec v = bytes_of("PK\x03\x04");
  put_le16(v, 20);              // version needed
  put_le16(v, 0);               // flags
  put_le16(v, stored ? 0 : 8);  // method
  put_le32(v, 0);               // time and date
  put_le32(v, 0);               // CRC (not read)
  put_le32(v, static_cast<std::uint32_t>(data.size()));
  put_le32(v, static_cast<std::uint32_t>(data.size()));
  put_le16(v, static_cast<std::uint32_t>(name.size()));
  put_le16(v, 0);  // extra length
  v.insert(v.end(), name.begin(), name.end());
  v.insert(v.end(), data.begin(), data.end());
  return v;
}

}  // namespace qm::media::testing
