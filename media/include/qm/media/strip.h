// media/strip.h — removal of location, camera and other descriptive metadata from JPEG, PNG and
// WebP files without touching their pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qm::media {

// Returns a copy of a JPEG, PNG or WebP file without its EXIF, XMP, IPTC, comment and text
// metadata; every kept segment or chunk is copied byte for byte. A JPEG keeps an orientation of
// 2 to 8 in a minimal Exif block, and loses any data after its primary image (the appended
// images of phone cameras carry their own metadata). Returns nothing for other formats and for
// files whose structure cannot be followed to its end; no partial output is ever returned.
std::optional<std::vector<std::uint8_t>> image_strip_metadata(std::span<const std::uint8_t> bytes,
                                                              std::uint16_t orientation);

}  // namespace qm::media
