// Expected files, written the way Python's json.dumps(indent=2, ensure_ascii=False) writes them.
#pragma once

namespace qm::app::test_files {

// Gives the exact bytes that a saved settings.json must have, first for the default settings and
// then for a record with its less simple members filled in. Both texts hold the members in the
// same order, with unset values written as null and empty containers as {} or [], and neither ends
// with a newline after the closing brace. The second differs from the first only in repo_root,
// api_key_targets, ssh_mode and web_apps. The comparison is byte for byte, so a new, renamed or
// moved settings member, or a changed default, needs the same edit in both texts.
inline constexpr char kDefaults[] = R"json({
  "auto_lock_minutes": 15,
  "clipboard_clear_secs": 30,
  "biometric_enabled": false,
  "biometric_pending": false,
  "biometric_seen": false,
  "shortcut_panel": "CommandOrControl+Shift+Space",
  "shortcut_lock": "CommandOrControl+Shift+L",
  "autostart_initialized": false,
  "repo_root": null,
  "repo_concurrency": 4,
  "repo_fetch_minutes": 30,
  "secret_auto": true,
  "secret_patterns": [
    ".env",
    ".env.*",
    "*.pem",
    "*.key",
    "*.p12",
    "*.pfx",
    "config/master.key",
    "credentials.json"
  ],
  "api_key_group": null,
  "api_key_targets": {},
  "ssh_mode": "agent",
  "ssh_agent_persist": false,
  "ssh_key_group": null,
  "file_cache_mb": 1024,
  "file_strip_metadata": true,
  "quota_poll_minutes": 30,
  "quota_notify": true,
  "quota_renew_days": 3,
  "update_auto": true,
  "update_notified": null,
  "web_apps": []
})json";

// Every kind of member set: a non-ASCII path, a map with the empty key, a web app, "off".
inline constexpr char kFull[] = R"json({
  "auto_lock_minutes": 15,
  "clipboard_clear_secs": 30,
  "biometric_enabled": false,
  "biometric_pending": false,
  "biometric_seen": false,
  "shortcut_panel": "CommandOrControl+Shift+Space",
  "shortcut_lock": "CommandOrControl+Shift+L",
  "autostart_initialized": false,
  "repo_root": "/home/u/代码",
  "repo_concurrency": 4,
  "repo_fetch_minutes": 30,
  "secret_auto": true,
  "secret_patterns": [
    ".env",
    ".env.*",
    "*.pem",
    "*.key",
    "*.p12",
    "*.pfx",
    "config/master.key",
    "credentials.json"
  ],
  "api_key_group": null,
  "api_key_targets": {
    "": {
      "claude_code": null,
      "openai": "k1"
    },
    "g2": {
      "claude_code": "k2",
      "openai": null
    }
  },
  "ssh_mode": "off",
  "ssh_agent_persist": false,
  "ssh_key_group": null,
  "file_cache_mb": 1024,
  "file_strip_metadata": true,
  "quota_poll_minutes": 30,
  "quota_notify": true,
  "quota_renew_days": 3,
  "update_auto": true,
  "update_notified": null,
  "web_apps": [
    {
      "id": "w1",
      "name": "Mail \"box\"",
      "url": "https://mail.example.com"
    }
  ]
})json";

}  // namespace qm::app::test_files
