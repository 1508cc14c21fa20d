// media/src/image_decoder.h — header reading and limit checks shared by image_decode and the
// size probe of image_analyze.
#pragma once

#include <cstdint>
#include <span>

#include "image_format.h"
#include "qm/media/image.h"
#include "vips_support.h"

namespace qm::media {

struct HeaderSize {
  std::uint32_t width;
  std::uint32_t height;
};

// Reads only the header of an image in a decodable format and returns its stored size (before
// any orientation is applied). Fails with kUnsupportedFormat or kDecode.
ImageResult<HeaderSize> read_header_size(std::span<const std::uint8_t> bytes);

// Fails with kLimitsExceeded when a raster of this size and layout breaks the decode limits.
Result<void, ImageError> check_decode_limits(std::uint64_t width, std::uint64_t height,
                                             std::uint64_t bands, std::uint64_t bytes_per_sample);

// Opens an image in a vips-read format lazily: the header is read, no pixels are decoded.
ImageResult<VipsRef> open_lazily(DecodableFormat format, std::span<const std::uint8_t> bytes);

}  // namespace qm::media
