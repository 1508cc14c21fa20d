// media/src/exif_block.h — finding the EXIF (TIFF-structured) block inside an image container.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qm::media {

// The EXIF block of a JPEG (APP1 "Exif"), PNG (eXIf chunk), WebP (EXIF chunk), TIFF (the file
// itself) or HEIF file (its primary image's Exif item), starting at the TIFF header; nothing
// when the container has none or cannot be followed.
std::optional<std::vector<std::uint8_t>> find_exif_block(std::span<const std::uint8_t> bytes);

// The Exif item of a HEIF file's primary image, read with libheif under its size limits.
std::optional<std::vector<std::uint8_t>> heif_exif_block(std::span<const std::uint8_t> bytes);

}  // namespace qm::media
