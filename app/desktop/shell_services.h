// app/desktop/shell_services.h — the tray and the global shortcuts as start-up builds them: the
// shared states first (so commands and the change notifier find them), the icon and the
// registration once the windows exist.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "desktop_shell.h"
#include "qm/app/command/state_registry.h"
#include "qm/app/events/event_sink.h"
#include "qm/app/shell/panel_toggle.h"
#include "qm/app/shell/shell_state.h"
#include "qm/app/shell/shortcut_hub.h"
#include "qm/app/shell/tray_anchor.h"
#include "qm/app/shell/tray_refresh.h"
#include "qm/app/state/app_state.h"
#include "qm/app/state/change_notifier.h"
#include "shortcut_controller.h"
#include "tray_controller.h"

namespace qm::app::desktop {

// A press of the panel's shortcut: a double press opens the main window; a single press hides
// the focused main window, else hides a visible panel, else shows the panel. Main thread only.
void panel_shortcut_toggle(framework::WindowManager& windows, DesktopShell& shell,
                           shell::PanelShortcut& presses);

// Ends the program with the exit code: 0 leaves the main loop, anything else exits at once.
void quit_program(int exit_code);

// The tray's actions on the program's windows and vault.
TrayHooks tray_hooks(framework::WindowManager& windows, DesktopShell& shell,
                     ChangeNotifier& notifier);

class ShellServices {
 public:
  // Builds the shortcut service over the settings in `state` and registers ShortcutHub,
  // ShortcutService and the tray refresher (as TraySignals). Main thread, after GTK is
  // initialised; nothing is grabbed or published yet. All references must outlive this.
  // `anchor` receives the rectangle of every left click on the icon.
  ShellServices(AppState& state, StateRegistry& states, shell::TrayAnchor& anchor,
                ShortcutHooks shortcut_hooks);

  // Publishes the tray icon (after the main and panel windows exist), then registers both
  // shortcuts from the settings. Fails with the notification area's text; start-up then fails.
  std::optional<std::string> start(TrayHooks tray_hooks, EventSink& events);

 private:
  StateRegistry& states_;
  shell::TrayAnchor& anchor_;
  shell::ShortcutHub shortcut_hub_;
  shell::AppStateShortcutSettings shortcut_settings_;
  shell::TrayRefresher refresher_;
  ShortcutController shortcuts_;
  std::unique_ptr<TrayController> tray_;
};

}  // namespace qm::app::desktop
