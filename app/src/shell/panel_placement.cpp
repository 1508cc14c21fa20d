/*
 * Works out the panel's top left corner in a work area: next to the anchor if there is one, else
 * centred across the area at 18 percent of its height. Both axes are then clamped and rounded.
 */
#include "qm/app/shell/panel_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm::app::shell {
namespace {

// Casting a double outside the int32 range is undefined behaviour, so large values stop at the
// limits and NaN becomes 0.
std::int32_t to_i32(double v) {
  if (std::isnan(v))
    return 0;
  const double r = std::round(v);  // halves away from zero
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

double clamp_axis(double wanted, double start, double extent, double size, double margin) {
  const double lower = start + margin;
  // If the panel does not fit, the start edge wins: start 0, extent 500, size 600 and margin 10
  // make both bounds 10.
  const double upper = std::max(start + extent - size - margin, lower);
  return std::min(upper, std::max(lower, wanted));
}

}  // namespace

Point panel_position(const WorkArea& area, const std::optional<Rect>& anchor) {
  const double w = kPanelWidth * area.scale;
  const double h = kPanelHeight * area.scale;
  const double m = kPanelMargin * area.scale;
  const double left = area.left, top = area.top, wa = area.width, ha = area.height;
  double px = 0, py = 0;
  if (anchor) {
    px = anchor->x + anchor->width * 0.5 - w * 0.5;
    // An anchor that starts in the lower half gets the panel above it: with top 0, ha 1080, h 400
    // and m 10, an anchor at y 1040 gives 630.
    py = anchor->y > top + ha * 0.5 ? anchor->y - h - m : anchor->y + anchor->height + m;
  } else {
    px = left + (wa - w) * 0.5;
    py = top + ha * 0.18;
  }
  return {to_i32(clamp_axis(px, left, wa, w, m)), to_i32(clamp_axis(py, top, ha, h, m))};
}

}  // namespace qm::app::shell
