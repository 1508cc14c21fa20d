#include <string_view>

#include "byte_view.h"
#include "strip_formats.h"

namespace qm::media {
namespace {

constexpr std::size_t kFileHeaderSize = 12;  // "RIFF", size, "WEBP"
constexpr std::size_t kChunkHeaderSize = 8;  // type, size
constexpr std::size_t kMinChunkedSize = 20;
constexpr std::uint8_t kKeepVp8xFlags = 0xF3;  // clears EXIF (0x08) and XMP (0x04)

void put_le32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace

StripOutput strip_webp(std::span<const std::uint8_t> bytes) {
  std::vector<std::vector<std::uint8_t>> pieces;
  std::size_t kept = 0;
  if (bytes.size() >= kMinChunkedSize) {
    std::size_t p = kFileHeaderSize;
    while (true) {
      const std::uint32_t size = *bytes::le32(bytes, p + 4);
      if (size > bytes.size() - p - kChunkHeaderSize)
        return std::nullopt;
      std::size_t end = p + kChunkHeaderSize + size;
      if (size % 2 == 1 && end < bytes.size())
        ++end;  // the pad byte belongs to its chunk
      const bool drop = bytes::has_at(bytes, p, "EXIF") || bytes::has_at(bytes, p, "XMP ");
      if (!drop) {
        std::vector<std::uint8_t> piece(bytes.begin() + p, bytes.begin() + end);
        if (bytes::has_at(piece, 0, "VP8X") && piece.size() >= 9)
          piece[8] &= kKeepVp8xFlags;
        kept += piece.size();
        pieces.push_back(std::move(piece));
      }
      if (bytes.size() - end < kChunkHeaderSize)
        break;
      p = end;
    }
  }
  // Chunks of a WebP file are bounded by its 32-bit size field; anything larger is not WebP.
  if (kept > 0xFFFFFFFFu - 4)
    return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(kFileHeaderSize + kept);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  put_le32(out, static_cast<std::uint32_t>(kept + 4));
  out.insert(out.end(), {'W', 'E', 'B', 'P'});
  for (const auto& piece : pieces)
    out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

}  // namespace qm::media
