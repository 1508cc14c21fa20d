// app/settings/settings_commands.h — the settings commands, and the setters through which the
// other subsystems change their settings. Every one answers the whole settings record as saved;
// a failed save of settings.json answers "internal" with the file error's text while the new
// values stay in memory (AppState::with_settings).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qm/app/command/cmd_error.h"
#include "qm/app/command/state_registry.h"
#include "qm/app/command/vocabulary.h"
#include "qm/app/records/settings_record.h"
#include "qm/app/state/app_state.h"

namespace qm::app {

// A copy of the settings; never fails.
Settings get_settings(AppState& state);

// Applies the patch within its bounds, saves, and answers the settings; after a successful save
// a patch with update_auto true wakes the updater (when registered in `states`).
Result<Settings, CmdError> update_settings(AppState& state, const StateRegistry& states,
                                           SettingsPatch patch);

// For the local wipe: biometric flags off, the API-key and SSH key groups none, no API-key
// targets; everything else stays.
Result<Settings, CmdError> settings_forget_vault_refs(AppState& state);
// For the account switch: the ids of vault items rewritten through the map (settings_remap.h).
Result<Settings, CmdError> settings_remap_vault_refs(
    AppState& state, const std::map<std::string, std::string>& id_map);
Result<Settings, CmdError> settings_set_biometric(AppState& state, bool enabled, bool pending);
Result<Settings, CmdError> settings_clear_biometric_pending(AppState& state);
// Runs `edit` on the web-app list under the settings mutex, then saves.
Result<Settings, CmdError> settings_edit_web_apps(
    AppState& state, const std::function<void(std::vector<WebAppConfig>&)>& edit);
Result<Settings, CmdError> settings_set_update_notified(AppState& state,
                                                        std::optional<std::string> version);

}  // namespace qm::app
