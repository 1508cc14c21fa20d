// app/shell/panel_placement.h — where the quick panel opens: next to the tray icon when one was
// clicked, else centred near the top of the primary monitor, always inside the work area.
#pragma once

#include <cstdint>
#include <optional>

namespace qm::app::shell {

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
};

// A monitor's work area (the monitor without panels and docks) in physical pixels.
struct WorkArea {
  std::int32_t left = 0, top = 0;
  std::uint32_t width = 0, height = 0;
  double scale = 1.0;
};

struct Point {
  std::int32_t x = 0, y = 0;
};

inline constexpr double kPanelWidth = 380;
inline constexpr double kPanelHeight = 560;
inline constexpr double kPanelMargin = 8;

// The panel's top-left corner. With an anchor (the clicked icon), centred on it horizontally and
// above it when the icon lies in the lower half of the work area, else below; without one,
// centred horizontally with its top at 18 % of the work area. Then clamped into the work area
// with a margin on every side, rounded half away from zero and saturated to 32 bits.
Point panel_position(const WorkArea& area, const std::optional<Rect>& anchor);

}  // namespace qm::app::shell
