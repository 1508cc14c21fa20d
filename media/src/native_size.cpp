/*
 * Computes sizes in floating point and converts them back through round_saturated, which avoids
 * casts outside the integer range.
 */
#include "native_size.h"

#include <algorithm>
#include <cmath>

namespace qm::media {

std::uint32_t round_saturated(double v) {
  const double r = std::round(v);
  if (!(r > 0))
    return 0;  // negative, zero and NaN
  if (r >= 4294967295.0)
    return UINT32_MAX;
  return static_cast<std::uint32_t>(r);
}

Size heic_rendition_size(Size stored, Size oriented, std::uint32_t max_side) {
  const double side = max_side == 0 ? 1.0 : max_side;
  const double longest = std::max(oriented.width, oriented.height);
  const double scale = longest > 0 ? std::min(1.0, side / longest) : 1.0;
  const std::uint32_t sw = round_saturated(stored.width * scale);
  const std::uint32_t sh = round_saturated(stored.height * scale);
  // Stored 4000x3000, oriented 3000x4000 and max_side 2560 give scale 0.64, then 2560x1920,
  // returned as 1920x2560.
  return stored.width == oriented.width ? Size{sw, sh} : Size{sh, sw};
}

Size pdf_render_size(float page_width, float page_height, std::uint32_t side) {
  // The 1.0f keeps the divisor above zero; 595x842 with side 256 gives k near 0.304 and 181x256.
  const float k = static_cast<float>(side) / std::max({page_width, page_height, 1.0f});
  return {std::max(1u, round_saturated(page_width * k)),
          std::max(1u, round_saturated(page_height * k))};
}

}  // namespace qm::media
