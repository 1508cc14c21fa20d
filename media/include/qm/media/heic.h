// media/heic.h — HEIC/HEIF photos turned into upright JPEG renditions with libheif.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "qm/media/image.h"
#include "qm/media/native_log.h"

namespace qm::media {

struct HeicRendition {
  JpegImage jpeg;                    // upright, sRGB, at most max_side on its longer side
  std::uint32_t oriented_width = 0;  // the full image's upright size
  std::uint32_t oriented_height = 0;
  // The pixels the JPEG was encoded from, so that smaller copies (the thumbnail) are made
  // without decoding the JPEG again.
  Image pixels;
};

// Decodes the primary image of a HEIF file upright (its rotation and mirroring applied),
// converted to sRGB, scaled down to fit `max_side` (0 counts as 1; never enlarged) and encoded
// at JPEG quality 85. Returns nothing when the file cannot be decoded, after one Info record
// "系统无法解码 HEIC（可能没装 HEIF 扩展）：" + the decoder's text; images beyond the decode
// limits are refused before their pixels are decoded.
std::optional<HeicRendition> heic_to_jpeg(std::span<const std::uint8_t> bytes,
                                          std::uint32_t max_side, const InfoLog& log);

}  // namespace qm::media
