/*
 * Reads and changes the stored settings. Each change is a small function handed to
 * AppState::with_settings, and the saved settings or the error go back to the caller.
 */
#include "qm/app/settings/settings_commands.h"

#include "qm/app/hubs/updater_signals.h"
#include "qm/app/settings/settings_patch_apply.h"
#include "qm/app/settings/settings_remap.h"

namespace qm::app {

Settings get_settings(AppState& state) {
  return state.settings_view();
}

Result<Settings, CmdError> update_settings(AppState& state, const StateRegistry& states,
                                           SettingsPatch patch) {
  QM_TRY_ASSIGN(Settings saved,
                state.with_settings([&patch](Settings& s) { apply_settings_patch(s, patch); }));
  // A failed save has already returned above, so the updater is woken just for a stored change. A
  // patch that turns update_auto off or leaves it out wakes nothing, and a registry without an
  // updater is accepted.
  if (patch.update_auto == true) {
    if (auto* updater = states.find<UpdaterSignals>())
      updater->wake();
  }
  return saved;
}

Result<Settings, CmdError> settings_forget_vault_refs(AppState& state) {
  return state.with_settings([](Settings& s) {
    s.biometric_enabled = false;
    s.biometric_pending = false;
    s.api_key_group.reset();
    s.ssh_key_group.reset();
    s.api_key_targets.clear();
  });
}

Result<Settings, CmdError> settings_remap_vault_refs(
    AppState& state, const std::map<std::string, std::string>& id_map) {
  // The inner call picks the overload that edits a Settings object, not this function again.
  return state.with_settings([&id_map](Settings& s) { settings_remap_vault_refs(s, id_map); });
}

Result<Settings, CmdError> settings_set_biometric(AppState& state, bool enabled, bool pending) {
  return state.with_settings([enabled, pending](Settings& s) {
    s.biometric_enabled = enabled;
    s.biometric_pending = pending;
  });
}

Result<Settings, CmdError> settings_clear_biometric_pending(AppState& state) {
  return state.with_settings([](Settings& s) { s.biometric_pending = false; });
}

Result<Settings, CmdError> settings_edit_web_apps(
    AppState& state, const std::function<void(std::vector<WebAppConfig>&)>& edit) {
  return state.with_settings([&edit](Settings& s) { edit(s.web_apps); });
}

Result<Settings, CmdError> settings_set_update_notified(AppState& state,
                                                        std::optional<std::string> version) {
  // version is moved out, so this edit is good for one run; none clears the stored value.
  return state.with_settings([&version](Settings& s) { s.update_notified = std::move(version); });
}

}  // namespace qm::app
