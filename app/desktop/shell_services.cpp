#include "shell_services.h"

#include <utility>

namespace qm::app::desktop {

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
