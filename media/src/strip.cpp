/*
 * Picks a stripper by the leading bytes; just the JPEG one takes the orientation, which it writes
 * back when it is 2 to 8.
 */
#include "qm/media/strip.h"

#include "byte_view.h"
#include "strip_formats.h"

namespace qm::media {

std::optional<std::vector<std::uint8_t>> image_strip_metadata(std::span<const std::uint8_t> bytes,
                                                              std::uint16_t orientation) {
  if (bytes.size() < 2)
    return std::nullopt;
  if (bytes[0] == 0xFF && bytes[1] == 0xD8)
    return strip_jpeg(bytes, orientation);
  if (bytes::has_at(bytes, 0, "\x89PNG\r\n\x1A\n"))
    return strip_png(bytes);
  if (bytes.size() >= 12 && bytes::has_at(bytes, 0, "RIFF") && bytes::has_at(bytes, 8, "WEBP")) {
    return strip_webp(bytes);
  }
  // image_derivatives answers this by marking the metadata as kept.
  return std::nullopt;
}

}  // namespace qm::media
