// app/shell/shell_state.h — what the tray and the shortcuts read from AppState: the lock state
// and the two accelerators, each under its own mutex, released at once.
#pragma once

#include "qm/app/shell/shortcut_service.h"
#include "qm/app/state/app_state.h"

namespace qm::app::shell {

// Unlocked when AppState holds an open vault that is unlocked; locked in every other case (no
// vault yet, vault locked). Takes the vault mutex for the read only.
bool tray_vault_unlocked(AppState& state);

// The shortcut settings in AppState: read under the settings mutex, stored with a save of
// settings.json.
class AppStateShortcutSettings final : public ShortcutSettings {
 public:
  explicit AppStateShortcutSettings(AppState& state) : state_(state) {}
  ShortcutAccels accelerators() override;
  Result<void, CmdError> store(Which which, std::string accel) override;

 private:
  AppState& state_;
};

}  // namespace qm::app::shell
