#include "qm/app/shell/panel_toggle.h"

namespace qm::app::shell {
namespace {

// A clock that went backwards counts as no time elapsed.
PanelShortcut::Clock::duration elapsed_since(PanelShortcut::Clock::time_point then,
                                             PanelShortcut::Clock::time_point now) {
  return now > then ? now - then : PanelShortcut::Clock::duration{};
}

}  // namespace

PanelAction PanelShortcut::press(Clock::time_point now, const WindowFacts& facts) {
  std::lock_guard lock(mutex_);
  const std::optional<Clock::time_point> previous = first_press_;
  const std::optional<Clock::time_point> hidden = focus_loss_hide_;
  first_press_.reset();
  focus_loss_hide_.reset();
  // A third press right after a double press starts a new count: the state stays empty.
  if (previous && elapsed_since(*previous, now) <= kDoublePressWindow)
    return PanelAction::kShowMain;
  first_press_ = now;
  const bool panel_visible =
      facts.panel_visible || (hidden && elapsed_since(*hidden, now) <= kFocusLossBeforePress);
  if (panel_visible)
    return PanelAction::kHidePanel;
  return PanelAction::kShowPanel;
}

void PanelShortcut::hidden_on_focus_loss(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  focus_loss_hide_ = now;
}

}  // namespace qm::app::shell
