// app/shell/panel_toggle.h — what a press of the panel shortcut does: a double press (two
// presses within 400 ms) opens the main window, a single press toggles the panel. The panel
// opens above whatever is on screen, the main window included, and leaves it where it is.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>

namespace qm::app::shell {

enum class PanelAction { kShowPanel, kHidePanel, kShowMain };

struct WindowFacts {
  bool panel_visible = false;
};

inline constexpr std::chrono::milliseconds kDoublePressWindow{400};

// On X11 the key grab of a global shortcut takes the focus from the focused window before the
// press arrives, and the panel hides when it loses the focus. A panel hidden that way this
// shortly before a press was still visible for the user who pressed.
inline constexpr std::chrono::milliseconds kFocusLossBeforePress{300};

// The shared state of the double press: the time of the previous press counted as a first one,
// and the time the panel last hid because it lost the focus.
class PanelShortcut {
 public:
  using Clock = std::chrono::steady_clock;

  // Decides the action of a press at `now`. A panel that hid on losing the focus at most
  // kFocusLossBeforePress before `now` counts as visible. Every press forgets that hide.
  PanelAction press(Clock::time_point now, const WindowFacts& facts);

  // Records that the panel hid at `now` because it lost the focus.
  void hidden_on_focus_loss(Clock::time_point now);

 private:
  std::mutex mutex_;
  std::optional<Clock::time_point> first_press_;
  std::optional<Clock::time_point> focus_loss_hide_;
};

}  // namespace qm::app::shell
