// app/records/settings_record.h — the user settings as settings.json and the settings commands
// hold them, the patch the settings command applies, and their JSON readers and writers.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/app/command/vocabulary.h"
#include "qm/core/json/json_record_read.h"
#include "qm/core/json/json_writer.h"

namespace qm::app {

// One configured web app.
struct WebAppConfig {
  std::string id;
  std::string name;
  std::string url;
  friend bool operator==(const WebAppConfig&, const WebAppConfig&) = default;
};

// The API-key items chosen for the AI coding tools within one API-key group.
struct ToolTargets {
  std::optional<std::string> claude_code;
  std::optional<std::string> openai;
  friend bool operator==(const ToolTargets&, const ToolTargets&) = default;
};

// The 26 settings, in the order they are written. Default values belong to the settings
// loader; a default-constructed Settings is only a blank to fill.
struct Settings {
  std::uint32_t auto_lock_minutes = 0;
  std::uint32_t clipboard_clear_secs = 0;
  bool biometric_enabled = false;
  bool biometric_pending = false;
  bool biometric_seen = false;
  std::string shortcut_panel;
  std::string shortcut_lock;
  bool autostart_initialized = false;
  std::optional<std::string> repo_root;
  std::uint32_t repo_concurrency = 0;
  std::uint32_t repo_fetch_minutes = 0;
  bool secret_auto = false;
  std::vector<std::string> secret_patterns;
  std::optional<std::string> api_key_group;
  // Keyed by API-key group id; the empty text for the common keys.
  std::map<std::string, ToolTargets> api_key_targets;
  SshMode ssh_mode = SshMode::kAgent;
  bool ssh_agent_persist = false;
  std::optional<std::string> ssh_key_group;
  std::uint32_t file_cache_mb = 0;
  bool file_strip_metadata = false;
  std::uint32_t quota_poll_minutes = 0;
  bool quota_notify = false;
  std::uint32_t quota_renew_days = 0;
  bool update_auto = false;
  std::optional<std::string> update_notified;
  std::vector<WebAppConfig> web_apps;
  friend bool operator==(const Settings&, const Settings&) = default;
};

// The changes update_settings_cmd applies; none leaves a setting as it is.
struct SettingsPatch {
  std::optional<std::uint32_t> auto_lock_minutes;
  std::optional<std::uint32_t> clipboard_clear_secs;
  std::optional<std::string> repo_root;
  std::optional<std::uint32_t> repo_concurrency;
  std::optional<std::uint32_t> repo_fetch_minutes;
  std::optional<bool> secret_auto;
  std::optional<std::vector<std::string>> secret_patterns;
  std::optional<std::string> api_key_group;
  std::optional<std::uint32_t> file_cache_mb;
  std::optional<bool> file_strip_metadata;
  std::optional<std::uint32_t> quota_poll_minutes;
  std::optional<bool> quota_notify;
  std::optional<std::uint32_t> quota_renew_days;
  std::optional<bool> update_auto;
  friend bool operator==(const SettingsPatch&, const SettingsPatch&) = default;
};

// Writers: members in the order above, in the writer's layout (compact for the commands, pretty
// for settings.json). None of them can fail.
void write_json(core::JsonWriter& w, const WebAppConfig& app);
void write_json(core::JsonWriter& w, const ToolTargets& targets);
void write_json(core::JsonWriter& w, const Settings& settings);

// Record declarations for the generic record reader.
const core::JsonRecordSpec<WebAppConfig>& json_record_spec(std::type_identity<WebAppConfig>);
const core::JsonRecordSpec<ToolTargets>& json_record_spec(std::type_identity<ToolTargets>);
const core::JsonRecordSpec<SettingsPatch>& json_record_spec(std::type_identity<SettingsPatch>);

// Reads settings from the parsed settings.json value: members absent from it keep their value
// in the given defaults; any wrong member fails the whole record.
core::JsonReadResult<Settings> read_settings(const nlohmann::json& value, Settings defaults);

}  // namespace qm::app
