/*
 * Compares fixed offsets with known signatures and returns the first match, without checking that
 * the rest of the file is sound.
 */
#include "image_format.h"

#include <string_view>

#include "byte_view.h"

namespace qm::media {

std::optional<DecodableFormat> guess_decodable_format(std::span<const std::uint8_t> bytes) {
  using bytes::has_at;
  if (has_at(bytes, 0, "\xFF\xD8\xFF"))
    return DecodableFormat::kJpeg;
  if (has_at(bytes, 0, "\x89PNG\r\n\x1A\n"))
    return DecodableFormat::kPng;
  if (has_at(bytes, 0, "GIF87a") || has_at(bytes, 0, "GIF89a"))
    return DecodableFormat::kGif;
  // Offsets 4 to 7 hold the RIFF size, which differs per file.
  if (has_at(bytes, 0, "RIFF") && has_at(bytes, 8, "WEBP"))
    return DecodableFormat::kWebp;
  // The explicit length keeps the NUL inside the signature.
  if (has_at(bytes, 0, std::string_view("II*\0", 4)) ||
      has_at(bytes, 0, std::string_view("MM\0*", 4))) {
    return DecodableFormat::kTiff;
  }
  if (has_at(bytes, 0, "BM"))
    return DecodableFormat::kBmp;
  return std::nullopt;
}

}  // namespace qm::media
