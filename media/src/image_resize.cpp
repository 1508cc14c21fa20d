/*
 * Scales in two steps: fit_in_square works out a target that keeps the aspect ratio, and
 * resize_exact gives libvips one factor per axis, then mends the result if a side still misses the
 * target.
 */
#include "image_resize.h"

#include <algorithm>
#include <cmath>

namespace qm::media {
namespace {

std::uint32_t scaled_side(std::uint32_t side, double ratio) {
  const double v = std::round(side * ratio);
  // 10000x10 fitted to 256 has ratio 0.0256, so the short side rounds to 0 and is raised to 1.
  return v < 1.0 ? 1 : static_cast<std::uint32_t>(v);
}

}  // namespace

Size fit_in_square(Size image, std::uint32_t side) {
  const double ratio = static_cast<double>(side) / std::max(image.width, image.height);
  return {scaled_side(image.width, ratio), scaled_side(image.height, ratio)};
}

ImageResult<VipsRef> resize_exact(VipsImage* in, Size target, Filter filter) {
  const int w = vips_image_get_width(in);
  const int h = vips_image_get_height(in);
  const double hscale = static_cast<double>(target.width) / w;
  const double vscale = static_cast<double>(target.height) / h;
  VipsRef scaled;
  const int rc = filter == Filter::kTriangle
                     ? vips_resize(in, scaled.out(), hscale, "vscale", vscale, "kernel",
                                   VIPS_KERNEL_LINEAR, nullptr)
                     : vips_resize(in, scaled.out(), hscale, "vscale", vscale, nullptr);
  if (rc != 0)
    return ImageError{ImageError::Kind::kEncode, take_vips_error()};
  const int tw = static_cast<int>(target.width);
  const int th = static_cast<int>(target.height);
  if (vips_image_get_width(scaled.get()) == tw && vips_image_get_height(scaled.get()) == th) {
    return scaled;
  }
  VipsRef exact;
  // Placed at 0,0, the picture keeps its top left corner: surplus pixels go from the right and
  // bottom, and missing ones are filled there.
  if (vips_embed(scaled.get(), exact.out(), 0, 0, tw, th, "extend", VIPS_EXTEND_COPY, nullptr) !=
      0) {
    return ImageError{ImageError::Kind::kEncode, take_vips_error()};
  }
  return exact;
}

}  // namespace qm::media
