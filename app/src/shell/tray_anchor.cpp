/*
 * Keeps the last known tray icon rectangle under a mutex; an all-zero rectangle means unknown and
 * clears the stored one.
 */
#include "qm/app/shell/tray_anchor.h"

namespace qm::app::shell {

void TrayAnchor::store(const Rect& icon) {
  const bool unknown = icon.x == 0 && icon.y == 0 && icon.width == 0 && icon.height == 0;
  std::lock_guard lock(mutex_);
  if (unknown)
    rect_.reset();
  else
    rect_ = icon;
}

std::optional<Rect> TrayAnchor::get() const {
  std::lock_guard lock(mutex_);
  return rect_;
}

}  // namespace qm::app::shell
