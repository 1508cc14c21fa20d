/*
 * Recognises an image container by its leading bytes and walks its segments or chunks to the EXIF
 * data. The JPEG, PNG, WebP and TIFF paths end in owned, which returns a copy independent of the
 * input; HEIF files go to heif_exif_block. A declared length that does not fit in the remaining
 * bytes ends the walk without a result.
 */
#include "exif_block.h"

#include <string_view>

#include "byte_view.h"

namespace qm::media {
namespace {

using bytes::Bytes;
using bytes::has_at;

constexpr std::string_view kExifHeader("Exif\0\0", 6);

std::optional<std::vector<std::uint8_t>> owned(Bytes block) {
  // Some writers keep the JPEG-style "Exif\0\0" prefix in PNG and WebP chunks too.
  if (has_at(block, 0, kExifHeader))
    block = block.subspan(kExifHeader.size());
  // A TIFF header takes 8 bytes, so a shorter block cannot hold one.
  if (block.size() < 8)
    return std::nullopt;
  return std::vector<std::uint8_t>(block.begin(), block.end());
}

std::optional<std::vector<std::uint8_t>> from_jpeg(Bytes b) {
  std::size_t p = 2;
  while (p + 4 <= b.size() && b[p] == 0xFF) {
    const std::uint8_t marker = b[p + 1];
    if (marker == 0xFF) {
      ++p;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9)
      break;
    // The length counts its own two bytes: 10 means 8 bytes of payload, and the next marker lies
    // 12 bytes on.
    const std::uint16_t length = *bytes::be16(b, p + 2);
    if (length < 2 || length > b.size() - p - 2)
      break;
    const Bytes payload = b.subspan(p + 4, length - 2);
    if (marker == 0xE1 && has_at(payload, 0, kExifHeader))
      return owned(payload);
    p += 2 + length;
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> from_png(Bytes b) {
  std::size_t p = 8;
  while (b.size() - p >= 12) {
    const std::uint32_t length = *bytes::be32(b, p);
    if (length > b.size() - p - 12)
      break;
    if (has_at(b, p + 4, "eXIf"))
      return owned(b.subspan(p + 8, length));
    if (has_at(b, p + 4, "IEND"))
      break;
    p += 12 + length;
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> from_webp(Bytes b) {
  std::size_t p = 12;
  while (b.size() >= p + 8) {
    const std::uint32_t size = *bytes::le32(b, p + 4);
    if (size > b.size() - p - 8)
      break;
    if (has_at(b, p, "EXIF"))
      return owned(b.subspan(p + 8, size));
    // Odd-sized chunks carry a pad byte, so size 5 advances 14 bytes. That may put p past the end,
    // which is why the loop adds to p rather than subtracting it from the size.
    p += 8 + size + (size % 2);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> find_exif_block(std::span<const std::uint8_t> bytes) {
  if (has_at(bytes, 0, "\xFF\xD8"))
    return from_jpeg(bytes);
  if (has_at(bytes, 0, "\x89PNG\r\n\x1A\n"))
    return from_png(bytes);
  if (has_at(bytes, 0, "RIFF") && has_at(bytes, 8, "WEBP"))
    return from_webp(bytes);
  if (has_at(bytes, 0, std::string_view("II*\0", 4)) ||
      has_at(bytes, 0, std::string_view("MM\0*", 4))) {
    return owned(bytes);
  }
  if (has_at(bytes, 4, "ftyp"))
    return heif_exif_block(bytes);
  return std::nullopt;
}

}  // namespace qm::media
