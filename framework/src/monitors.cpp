/*
 * Lists the attached monitors in physical pixels and picks one by point or as the primary.
 */
#include "qm/framework/monitors.h"

#include <gtk/gtk.h>

namespace qm::framework {

std::vector<Monitor> monitors() {
  std::vector<Monitor> out;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr)
    return out;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  const int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(display, i);
    if (m == nullptr)
      continue;
    // GDK reports logical pixels with an integer scale; callers place in physical ones.
    const int s = gdk_monitor_get_scale_factor(m);
    // At scale 2, a monitor GDK reports as 1920 wide at x 1920 becomes 3840 wide at x 3840.
    GdkRectangle g{}, w{};
    gdk_monitor_get_geometry(m, &g);
    gdk_monitor_get_workarea(m, &w);
    out.push_back({g.x * s, g.y * s, g.width * s, g.height * s, w.x * s, w.y * s, w.width * s,
                   w.height * s, static_cast<double>(s), m == primary});
  }
  return out;
}

// Takes physical coordinates like those from monitors(); the first match wins, and a point outside
// every monitor gives nullopt.
std::optional<Monitor> monitor_at(const std::vector<Monitor>& all, double x, double y) {
  for (const Monitor& m : all)
    if (m.contains(x, y))
      return m;
  return std::nullopt;
}

std::optional<Monitor> primary_monitor(const std::vector<Monitor>& all) {
  for (const Monitor& m : all)
    if (m.primary)
      return m;
  // No monitor may be marked primary, so the first one stands in.
  if (all.empty())
    return std::nullopt;
  return all.front();
}

}  // namespace qm::framework
