#include "qm/app/shell/panel_toggle.h"

namespace qm::app::shell {

PanelAction PanelShortcut::press(Clock::time_point now, const WindowFacts& facts) {
  std::lock_guard lock(mutex_);
  const std::optional<Clock::time_point> previous = first_press_;
  first_press_.reset();
  if (previous) {
    // A clock that went backwards counts as no time elapsed.
    const auto elapsed = now > *previous ? now - *previous : Clock::duration{};
    // A third press right after a double press starts a new count: the state stays empty.
    if (elapsed <= kDoublePressWindow)
      return PanelAction::kShowMain;
  }
  first_press_ = now;
  if (facts.main_visible && facts.main_focused)
    return PanelAction::kHideMain;
  if (facts.panel_visible)
    return PanelAction::kHidePanel;
  return PanelAction::kShowPanel;
}

}  // namespace qm::app::shell
