/*
 * Copies a PNG chunk by chunk, leaving out the EXIF and text chunks, and succeeds only once IEND
 * is reached. Kept chunks are copied whole, CRC included, so no checksum needs recomputing, and
 * whatever follows IEND is dropped.
 */
#include <string_view>

#include "byte_view.h"
#include "strip_formats.h"

namespace qm::media {
namespace {

constexpr std::size_t kSignatureSize = 8;
constexpr std::size_t kChunkOverhead = 12;  // length, type and CRC

bool is_metadata_chunk(std::span<const std::uint8_t> type) {
  const std::string_view t(reinterpret_cast<const char*>(type.data()), type.size());
  return t == "eXIf" || t == "iTXt" || t == "zTXt" || t == "tEXt";
}

}  // namespace

StripOutput strip_png(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> out;
  out.reserve(bytes.size());
  out.insert(out.end(), bytes.begin(), bytes.begin() + kSignatureSize);
  std::size_t p = kSignatureSize;
  while (bytes.size() - p >= kChunkOverhead) {
    const std::uint32_t length = *bytes::be32(bytes, p);
    // The length is compared against what remains, so a huge value cannot wrap the end.
    if (length > bytes.size() - p - kChunkOverhead)
      return std::nullopt;
    // A 13-byte IHDR at p = 8 ends at 8 + 12 + 13 = 33, where the next chunk's length field
    // begins.
    const std::size_t end = p + kChunkOverhead + length;
    const auto type = bytes.subspan(p + 4, 4);
    if (!is_metadata_chunk(type))
      out.insert(out.end(), bytes.begin() + p, bytes.begin() + end);
    if (bytes::has_at(bytes, p + 4, "IEND"))
      return out;
    p = end;
  }
  return std::nullopt;
}

}  // namespace qm::media
