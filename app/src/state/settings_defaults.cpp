/*
 * Supplies the settings used when no settings file can be read, which also serve as the base
 * settings_from_text hands to read_settings.
 */
#include "qm/app/state/settings_defaults.h"

namespace qm::app {

std::vector<std::string> default_secret_patterns() {
  return {".env",
          ".env.*",
          "*.pem",
          "*.key",
          "*.p12",
          "*.pfx",
          "config/master.key",
          "credentials.json"};
}

Settings settings_default() {
  Settings s;
  s.auto_lock_minutes = 15;
  s.clipboard_clear_secs = 30;
  s.biometric_enabled = false;
  s.biometric_pending = false;
  // While this is false, biometric_availability passes kUnsupported through; once true, the same
  // probe result is reported as kOffline.
  s.biometric_seen = false;
  s.shortcut_panel = "CommandOrControl+Shift+Space";
  s.shortcut_lock = "CommandOrControl+Shift+L";
  s.autostart_initialized = false;
  s.repo_root = std::nullopt;
  s.repo_concurrency = 4;
  s.repo_fetch_minutes = 30;
  s.secret_auto = true;
  s.secret_patterns = default_secret_patterns();
  s.api_key_group = std::nullopt;
  s.api_key_targets = {};
  // Also the mode settings_migrate_legacy relies on when it leaves "ssh_mode" unset.
  s.ssh_mode = SshMode::kAgent;
  s.ssh_agent_persist = false;
  s.ssh_key_group = std::nullopt;
  s.file_cache_mb = 1024;
  s.file_strip_metadata = true;
  s.quota_poll_minutes = 30;
  s.quota_notify = true;
  s.quota_renew_days = 3;
  s.update_auto = true;
  s.update_notified = std::nullopt;
  s.web_apps = {};
  return s;
}

}  // namespace qm::app
