// media/src/image_resize.h — target sizes and exact-size scaling.
#pragma once

#include <cstdint>

#include "qm/media/image.h"
#include "vips_support.h"

namespace qm::media {

struct Size {
  std::uint32_t width;
  std::uint32_t height;
};

// The largest size that fits a side x side square with the aspect ratio kept, each side
// rounded to the nearest integer and at least 1. Enlarges images smaller than the square.
Size fit_in_square(Size image, std::uint32_t side);

enum class Filter : std::uint8_t {
  kTriangle,  // linear interpolation
  kFast,      // libvips' default: box shrink, then a Lanczos reduction
};

// Scales to exactly `target`; libvips may round a side differently, so a pixel row or column
// too many is cropped and one too few is filled by repeating the edge.
ImageResult<VipsRef> resize_exact(VipsImage* in, Size target, Filter filter);

}  // namespace qm::media
