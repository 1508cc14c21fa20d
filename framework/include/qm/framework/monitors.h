// framework/monitors.h — the monitors of the display, in physical pixels, for placing windows.
#pragma once

#include <optional>
#include <vector>

namespace qm::framework {

struct Monitor {
  // The whole monitor and its work area (without panels and docks), in physical pixels.
  int x = 0, y = 0, width = 0, height = 0;
  int work_x = 0, work_y = 0, work_width = 0, work_height = 0;
  double scale = 1.0;
  bool primary = false;

  bool contains(double px, double py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
};

// The display's monitors. Main thread only; empty when there is no display.
std::vector<Monitor> monitors();

// The monitor that contains the point, or nullopt when it lies on none (never the nearest one).
std::optional<Monitor> monitor_at(const std::vector<Monitor>& all, double x, double y);

// The primary monitor, else the first one; nullopt when there is none.
std::optional<Monitor> primary_monitor(const std::vector<Monitor>& all);

}  // namespace qm::framework
