/*
 * Connects the tray and the global shortcuts to the windows, the vault lock and the end of the
 * process. The constructor wires the objects and puts three of them in the state registry; start()
 * then creates the tray and, only if that succeeds, registers the shortcuts. The hooks made by
 * tray_hooks() capture references, so the windows, shell and notifier must outlive the tray that
 * holds them.
 */
#include "shell_services.h"

#include <gio/gio.h>

#include <cstdlib>
#include <utility>

namespace qm::app::desktop {

void panel_shortcut_toggle(framework::WindowManager& windows, DesktopShell& shell,
                           shell::PanelShortcut& presses) {
  const auto now = shell::PanelShortcut::Clock::now();
  framework::Window* panel = windows.find("panel");
  // A panel window that does not exist counts as hidden, so the press can still lead to
  // show_panel().
  const shell::WindowFacts facts{panel != nullptr && panel->is_visible()};
  switch (presses.press(now, facts)) {
    case shell::PanelAction::kShowPanel:
      shell.show_panel();
      break;
    case shell::PanelAction::kHidePanel:
      shell.hide_panel_window();
      break;
    case shell::PanelAction::kShowMain:
      shell.show_main_window();
      break;
  }
}

void quit_program(int exit_code) {
  GApplication* app = g_application_get_default();
  // g_application_quit() takes no exit status and returns to its caller, so it serves code 0 only.
  // A non-zero code, or a process without a default application, takes std::exit, which does not
  // return here.
  if (app != nullptr && exit_code == 0)
    g_application_quit(app);
  else
    std::exit(exit_code);
}

TrayHooks tray_hooks(framework::WindowManager& windows, DesktopShell& shell,
                     ChangeNotifier& notifier) {
  return {
      .lock_vault_now = [&notifier] { notifier.lock_vault_now(); },
      .show_main_window = [&shell] { shell.show_main_window(); },
      .quit = [](int exit_code) { quit_program(exit_code); },
      .panel_visible = [&windows]() -> std::optional<bool> {
        framework::Window* panel = windows.find("panel");
        // An empty answer keeps "no panel window" apart from "panel hidden".
        if (panel == nullptr)
          return std::nullopt;
        return panel->is_visible();
      },
      .show_panel = [&shell] { shell.show_panel(); },
      .hide_panel = [&shell] { shell.hide_panel_window(); },
  };
}

ShellServices::ShellServices(AppState& state, StateRegistry& states, shell::TrayAnchor& anchor,
                             ShortcutHooks shortcut_hooks)
    : states_(states),
      anchor_(anchor),
      shortcut_settings_(state),
      refresher_(states, [&state] { return shell::tray_vault_unlocked(state); }),
      shortcuts_(shortcut_hub_, shortcut_settings_, std::move(shortcut_hooks)) {
  states.manage<shell::ShortcutHub>(shortcut_hub_);
  states.manage<shell::ShortcutService>(shortcuts_.service());
  states.manage<TraySignals>(refresher_);
}

std::optional<std::string> ShellServices::start(TrayHooks tray_hooks, EventSink& events) {
  if (auto error = TrayController::create(std::move(tray_hooks), states_, events, anchor_,
                                          refresher_, tray_))
    return error;
  shortcuts_.service().register_all();
  return std::nullopt;
}

}  // namespace qm::app::desktop
