// app/shell/tray_anchor.h — where the tray icon was at the last left click, so that the quick
// panel can open next to it.
#pragma once

#include <mutex>
#include <optional>

#include "qm/app/shell/panel_placement.h"

namespace qm::app::shell {

// The icon's rectangle in physical pixels, empty until the first left click. Written by the
// tray's click handler, read when the panel is placed; both may run on any thread.
class TrayAnchor {
 public:
  // Remembers the rectangle of the latest click. A notification area that reports the point
  // (0, 0) with no size does not know where the icon is; that click leaves no anchor, so the
  // panel opens at its default place rather than in the screen's corner.
  void store(const Rect& icon);
  // The rectangle of the latest click, or none.
  std::optional<Rect> get() const;

 private:
  mutable std::mutex mutex_;
  std::optional<Rect> rect_;
};

}  // namespace qm::app::shell
