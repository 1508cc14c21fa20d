// media/src/bmp_decode.h — BMP files, which libvips reads only through ImageMagick (blocked for
// untrusted input), decoded with stb_image instead.
#pragma once

#include <cstdint>
#include <span>

#include "qm/media/image.h"
#include "vips_support.h"

namespace qm::media {

struct BmpHeader {
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t channels;
};

// Reads the BMP header only. Fails with kDecode when it cannot be read.
ImageResult<BmpHeader> bmp_header(std::span<const std::uint8_t> bytes);

// Decodes a BMP file whose header passed the decode limits into an 8-bit image in memory.
ImageResult<VipsRef> bmp_decode(std::span<const std::uint8_t> bytes);

}  // namespace qm::media
