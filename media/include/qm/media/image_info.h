// media/image_info.h — the facts of an image that the import stores or acts on, read from its
// EXIF data and header without decoding pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qm::media {

struct ImageInfo {
  std::optional<std::string> taken_at;  // EXIF date text as written ("2024:05:01 10:20:30")
  std::optional<std::string> camera;    // make and model, the model alone when it names the make
  std::uint32_t width = 0;              // of the upright image; 0 when no size is found
  std::uint32_t height = 0;
  std::uint16_t orientation = 1;  // EXIF orientation 1 to 8; 1 when absent or invalid
  bool has_gps = false;           // the primary image carries at least one GPS field
};

// Reads EXIF data from JPEG, PNG, WebP, TIFF and HEIF files and the header size of the
// decodable formats. Never fails: whatever cannot be read keeps its default.
ImageInfo image_analyze(std::span<const std::uint8_t> bytes);

}  // namespace qm::media
