/*
 * Gives the tray and the shortcut code their view of AppState: whether the vault is open, and the
 * two stored accelerators to read or replace.
 */
#include "qm/app/shell/shell_state.h"

#include <utility>

namespace qm::app::shell {

bool tray_vault_unlocked(AppState& state) {
  // An empty slot counts as locked.
  return state.with_vault_slot(
      [](std::optional<core::Vault>& slot) { return slot && slot->is_unlocked(); });
}

ShortcutAccels AppStateShortcutSettings::accelerators() {
  return state_.read_settings([](const Settings& s) {
    return ShortcutAccels{s.shortcut_panel, s.shortcut_lock};
  });
}

Result<void, CmdError> AppStateShortcutSettings::store(Which which, std::string accel) {
  auto saved = state_.with_settings([which, &accel](Settings& s) {
    (which == Which::kPanel ? s.shortcut_panel : s.shortcut_lock) = std::move(accel);
  });
  if (!saved.ok())
    return fail(std::move(saved).error());
  return {};
}

}  // namespace qm::app::shell
