/*
 * Defines how the settings and their nested records are written to JSON and read back. Writing is
 * done by the write_json overloads, member by member. Reading is driven by constant tables that
 * tie each JSON name to a struct member and say whether it is required, optional or defaulted. The
 * specs of the nested records and of the patch are handed out through json_record_spec, while the
 * full settings go through read_settings, which needs a set of defaults to start from.
 */
#include "qm/app/records/settings_record.h"

#include <nlohmann/json.hpp>

#include "qm/core/json/json_fields.h"

namespace qm::app {

using core::json_member;
using core::JsonMember;
using core::JsonPresence;

// The three names must stay equal to those in kWebAppMembers, where each is marked required:
// renaming one here alone would produce entries that the reader has no value for.
void write_json(core::JsonWriter& w, const WebAppConfig& app) {
  w.begin_object();
  core::json_field_string(w, "id", app.id);
  core::json_field_string(w, "name", app.name);
  core::json_field_string(w, "url", app.url);
  w.end_object();
}

// Both members are optional here and in kToolTargetsMembers, so a record that sets only one of
// them, or neither, is still a valid one.
void write_json(core::JsonWriter& w, const ToolTargets& targets) {
  w.begin_object();
  core::json_field_opt_string(w, "claude_code", targets.claude_code);
  core::json_field_opt_string(w, "openai", targets.openai);
  w.end_object();
}

// Writes the same 26 names, in the same order, as kSettingsMembers lists for reading. A new
// setting needs a line in both places: if it were only written, it would not be restored on the
// next read, and if it were only read, its value would be lost on the next write.
void write_json(core::JsonWriter& w, const Settings& s) {
  w.begin_object();
  core::json_field_u32(w, "auto_lock_minutes", s.auto_lock_minutes);
  core::json_field_u32(w, "clipboard_clear_secs", s.clipboard_clear_secs);
  core::json_field_bool(w, "biometric_enabled", s.biometric_enabled);
  core::json_field_bool(w, "biometric_pending", s.biometric_pending);
  core::json_field_bool(w, "biometric_seen", s.biometric_seen);
  core::json_field_string(w, "shortcut_panel", s.shortcut_panel);
  core::json_field_string(w, "shortcut_lock", s.shortcut_lock);
  core::json_field_bool(w, "autostart_initialized", s.autostart_initialized);
  // An opt_string line here goes with a kOptional entry in kSettingsMembers. This holds for
  // repo_root, api_key_group, ssh_key_group and update_notified, the settings that can be unset.
  core::json_field_opt_string(w, "repo_root", s.repo_root);
  core::json_field_u32(w, "repo_concurrency", s.repo_concurrency);
  core::json_field_u32(w, "repo_fetch_minutes", s.repo_fetch_minutes);
  core::json_field_bool(w, "secret_auto", s.secret_auto);
  core::json_field_string_list(w, "secret_patterns", s.secret_patterns);
  core::json_field_opt_string(w, "api_key_group", s.api_key_group);
  core::json_field_map(w, "api_key_targets", s.api_key_targets);
  core::json_field_enum(w, "ssh_mode", s.ssh_mode);
  core::json_field_bool(w, "ssh_agent_persist", s.ssh_agent_persist);
  core::json_field_opt_string(w, "ssh_key_group", s.ssh_key_group);
  core::json_field_u32(w, "file_cache_mb", s.file_cache_mb);
  core::json_field_bool(w, "file_strip_metadata", s.file_strip_metadata);
  core::json_field_u32(w, "quota_poll_minutes", s.quota_poll_minutes);
  core::json_field_bool(w, "quota_notify", s.quota_notify);
  core::json_field_u32(w, "quota_renew_days", s.quota_renew_days);
  core::json_field_bool(w, "update_auto", s.update_auto);
  core::json_field_opt_string(w, "update_notified", s.update_notified);
  core::json_field_list(w, "web_apps", s.web_apps);
  w.end_object();
}

namespace {

using enum JsonPresence;
// A settings member absent from the file keeps its default value.
constexpr auto kDefault = JsonPresence::kDefaulted;

// A web app has no default to fall back on, so id, name and url are all marked required, unlike
// the members of the settings that contain it.
constexpr JsonMember<WebAppConfig> kWebAppMembers[] = {
    json_member<&WebAppConfig::id>("id", kRequired),
    json_member<&WebAppConfig::name>("name", kRequired),
    json_member<&WebAppConfig::url>("url", kRequired),
};
constexpr core::JsonRecordSpec<WebAppConfig> kWebAppSpec{"struct WebAppConfig", kWebAppMembers, 3};

constexpr JsonMember<ToolTargets> kToolTargetsMembers[] = {
    json_member<&ToolTargets::claude_code>("claude_code", kOptional),
    json_member<&ToolTargets::openai>("openai", kOptional),
};
constexpr core::JsonRecordSpec<ToolTargets> kToolTargetsSpec{"struct ToolTargets",
                                                             kToolTargetsMembers, 0};

// Lists the 14 settings that a patch can carry. Each is optional, so that a patch can name just
// the values to change, for example quota_notify alone. The other 12 settings, among them the
// biometric, shortcut and ssh ones, web_apps and api_key_targets, have no entry and so can't be
// changed by this route. A setting that should become patchable needs a member in SettingsPatch
// and an entry here.
constexpr JsonMember<SettingsPatch> kPatchMembers[] = {
    json_member<&SettingsPatch::auto_lock_minutes>("auto_lock_minutes", kOptional),
    json_member<&SettingsPatch::clipboard_clear_secs>("clipboard_clear_secs", kOptional),
    json_member<&SettingsPatch::repo_root>("repo_root", kOptional),
    json_member<&SettingsPatch::repo_concurrency>("repo_concurrency", kOptional),
    json_member<&SettingsPatch::repo_fetch_minutes>("repo_fetch_minutes", kOptional),
    json_member<&SettingsPatch::secret_auto>("secret_auto", kOptional),
    json_member<&SettingsPatch::secret_patterns>("secret_patterns", kOptional),
    json_member<&SettingsPatch::api_key_group>("api_key_group", kOptional),
    json_member<&SettingsPatch::file_cache_mb>("file_cache_mb", kOptional),
    json_member<&SettingsPatch::file_strip_metadata>("file_strip_metadata", kOptional),
    json_member<&SettingsPatch::quota_poll_minutes>("quota_poll_minutes", kOptional),
    json_member<&SettingsPatch::quota_notify>("quota_notify", kOptional),
    json_member<&SettingsPatch::quota_renew_days>("quota_renew_days", kOptional),
    json_member<&SettingsPatch::update_auto>("update_auto", kOptional),
};
constexpr core::JsonRecordSpec<SettingsPatch> kPatchSpec{"struct SettingsPatch", kPatchMembers, 14};

// Members that hold a plain value are kDefault, so a file written before a setting existed can
// still be read. The four that may be unset are kOptional instead. The names are the stored
// format: changing one makes the value saved under the old name unreachable, and the setting falls
// back to its default.
constexpr JsonMember<Settings> kSettingsMembers[] = {
    json_member<&Settings::auto_lock_minutes>("auto_lock_minutes", kDefault),
    json_member<&Settings::clipboard_clear_secs>("clipboard_clear_secs", kDefault),
    json_member<&Settings::biometric_enabled>("biometric_enabled", kDefault),
    json_member<&Settings::biometric_pending>("biometric_pending", kDefault),
    json_member<&Settings::biometric_seen>("biometric_seen", kDefault),
    json_member<&Settings::shortcut_panel>("shortcut_panel", kDefault),
    json_member<&Settings::shortcut_lock>("shortcut_lock", kDefault),
    json_member<&Settings::autostart_initialized>("autostart_initialized", kDefault),
    json_member<&Settings::repo_root>("repo_root", kOptional),
    json_member<&Settings::repo_concurrency>("repo_concurrency", kDefault),
    json_member<&Settings::repo_fetch_minutes>("repo_fetch_minutes", kDefault),
    json_member<&Settings::secret_auto>("secret_auto", kDefault),
    json_member<&Settings::secret_patterns>("secret_patterns", kDefault),
    json_member<&Settings::api_key_group>("api_key_group", kOptional),
    json_member<&Settings::api_key_targets>("api_key_targets", kDefault),
    json_member<&Settings::ssh_mode>("ssh_mode", kDefault),
    json_member<&Settings::ssh_agent_persist>("ssh_agent_persist", kDefault),
    json_member<&Settings::ssh_key_group>("ssh_key_group", kOptional),
    json_member<&Settings::file_cache_mb>("file_cache_mb", kDefault),
    json_member<&Settings::file_strip_metadata>("file_strip_metadata", kDefault),
    json_member<&Settings::quota_poll_minutes>("quota_poll_minutes", kDefault),
    json_member<&Settings::quota_notify>("quota_notify", kDefault),
    json_member<&Settings::quota_renew_days>("quota_renew_days", kDefault),
    json_member<&Settings::update_auto>("update_auto", kDefault),
    json_member<&Settings::update_notified>("update_notified", kOptional),
    json_member<&Settings::web_apps>("web_apps", kDefault),
};
constexpr core::JsonRecordSpec<Settings> kSettingsSpec{"struct Settings", kSettingsMembers, 0};

}  // namespace

// The std::type_identity parameter carries no data and serves only to pick the overload for a
// type. The reference stays valid for the whole run, because the spec is a namespace-scope
// constant. Settings has no overload here, since its reader must be given defaults.
const core::JsonRecordSpec<WebAppConfig>& json_record_spec(std::type_identity<WebAppConfig>) {
  return kWebAppSpec;
}
const core::JsonRecordSpec<ToolTargets>& json_record_spec(std::type_identity<ToolTargets>) {
  return kToolTargetsSpec;
}
const core::JsonRecordSpec<SettingsPatch>& json_record_spec(std::type_identity<SettingsPatch>) {
  return kPatchSpec;
}

// The caller's defaults are the starting record, and members found in the JSON replace theirs.
// With defaults of auto_lock_minutes 10 and repo_concurrency 4, a file that holds only
// "repo_concurrency": 2 gives 10 and 2. The defaults are taken by value and moved on, so the
// caller's own copy is left as it was.
core::JsonReadResult<Settings> read_settings(const nlohmann::json& value, Settings defaults) {
  return core::json_read_record(value, kSettingsSpec, std::move(defaults));
}

}  // namespace qm::app
