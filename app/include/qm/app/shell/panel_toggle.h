// app/shell/panel_toggle.h — what a press of the panel shortcut does: a double press (two
// presses within 400 ms) opens the main window, a single press toggles the panel, or hides
// the main window when it is visible and focused.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>

namespace qm::app::shell {

enum class PanelAction { kShowPanel, kHidePanel, kHideMain, kShowMain };

struct WindowFacts {
  bool panel_visible = false;
  bool main_visible = false;
  bool main_focused = false;
};

// The shared state of the double press: the time of the previous press counted as a first one.
class PanelShortcut {
 public:
  using Clock = std::chrono::steady_clock;
  // Decides the action of a press at `now`.
  PanelAction press(Clock::time_point now, const WindowFacts& facts);

 private:
  std::mutex mutex_;
  std::optional<Clock::time_point> first_press_;
};

inline constexpr std::chrono::milliseconds kDoublePressWindow{400};

}  // namespace qm::app::shell
