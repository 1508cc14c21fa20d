/*
 * Decodes BMP bytes with stb_image, built here for BMP alone, and hands the pixels to libvips as
 * an in-memory image. bmp_header reads just the size and channel count, so that a caller can apply
 * the decode limits before bmp_decode allocates the raster. Pixels go from stb's buffer into a
 * copy held by libvips, then get a grey or sRGB tag.
 */
#include "bmp_decode.h"

#include <climits>

#include "qm/core/util/secure_memory.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 30000
#include <stb/stb_image.h>

namespace qm::media {
namespace {

ImageError decode_error() {
  const char* reason = stbi_failure_reason();
  return {ImageError::Kind::kDecode, reason != nullptr ? reason : "bmp"};
}

}  // namespace

ImageResult<BmpHeader> bmp_header(std::span<const std::uint8_t> bytes) {
  // stb takes the length as an int, so a longer span would not survive the cast below.
  if (bytes.size() > INT_MAX)
    return ImageError{ImageError::Kind::kLimitsExceeded, "bmp size"};
  int w = 0, h = 0, channels = 0;
  if (stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels) == 0) {
    return decode_error();
  }
  return BmpHeader{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                   static_cast<std::uint32_t>(channels)};
}

ImageResult<VipsRef> bmp_decode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > INT_MAX)
    return ImageError{ImageError::Kind::kLimitsExceeded, "bmp size"};
  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels =
      stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 0);
  if (pixels == nullptr)
    return decode_error();
  const std::size_t size = static_cast<std::size_t>(w) * h * channels;
  VipsRef raw(vips_image_new_from_memory_copy(pixels, size, w, h, channels, VIPS_FORMAT_UCHAR));
  // The buffer is wiped and freed before `raw` is tested, so a failed copy leaves no pixels behind
  // either.
  secure_zero(pixels, size);
  stbi_image_free(pixels);
  if (!raw)
    return ImageError{ImageError::Kind::kDecode, take_vips_error()};
  const VipsInterpretation interpretation =
      channels <= 2 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
  VipsRef tagged;
  if (vips_copy(raw.get(), tagged.out(), "interpretation", interpretation, nullptr) != 0) {
    return ImageError{ImageError::Kind::kDecode, take_vips_error()};
  }
  return tagged;
}

}  // namespace qm::media
