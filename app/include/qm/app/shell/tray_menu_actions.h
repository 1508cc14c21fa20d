// app/shell/tray_menu_actions.h — what a click on the tray menu or on the tray icon does.
#pragma once

#include <optional>
#include <string_view>

#include "qm/app/command/state_registry.h"
#include "qm/app/events/event_sink.h"
#include "qm/app/shell/panel_placement.h"
#include "qm/app/shell/tray_anchor.h"

namespace qm::app::shell {

inline constexpr std::string_view kTrayLogTarget = "quivermarsh_lib::tray";

// The program's actions the tray reaches. The desktop program implements them on its windows
// and its vault state; tests record them.
class TrayShell {
 public:
  virtual ~TrayShell() = default;
  // Locks the vault the one way the program locks it (keys wiped, "vault-changed" announced).
  virtual void lock_vault_now() = 0;
  // Hides the quick panel, then shows, unminimises and focuses the main window.
  virtual void show_main_window() = 0;
  // Ends the program with the exit code, after the main loop returns.
  virtual void quit(int exit_code) = 0;
  // Whether the quick panel is visible; none when there is no panel or it cannot tell.
  virtual std::optional<bool> panel_visible() = 0;
  // Shows the quick panel, placed by the tray anchor.
  virtual void show_panel() = 0;
  // Hides the quick panel.
  virtual void hide_panel() = 0;
};

// Runs the action of the menu item with this id; ids of no item do nothing. The feeds are
// looked up in the registry; an action whose feed is not registered does nothing. Events go to
// the main window; a failed key-group change is logged as a warning.
void tray_menu_event(TrayShell& shell, const StateRegistry& states, EventSink& events,
                     std::string_view id);

// A left click on the icon (reported on release) at the icon's rectangle: remembers it as the
// anchor, then hides the panel when it is visible and shows it otherwise.
void tray_icon_clicked(TrayShell& shell, TrayAnchor& anchor, const Rect& icon);

}  // namespace qm::app::shell
