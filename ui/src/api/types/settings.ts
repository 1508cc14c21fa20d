// The settings and the patch that changes them.
import type { SshMode } from "./ssh";

export interface Settings {
  auto_lock_minutes: number;
  clipboard_clear_secs: number;
  biometric_enabled: boolean;
  biometric_pending: boolean;
  biometric_seen: boolean;
  shortcut_panel: string;
  shortcut_lock: string;
  autostart_initialized: boolean;
  repo_root: string | null;
  repo_concurrency: number;
  repo_fetch_minutes: number;
  secret_auto: boolean;
  secret_patterns: string[];
  api_key_group: string | null;
  api_key_targets: Record<string, { claude_code: string | null; openai: string | null }>;
  ssh_mode: SshMode;
  ssh_agent_persist: boolean;
  ssh_key_group: string | null;
  file_cache_mb: number;
  file_strip_metadata: boolean;
  quota_poll_minutes: number;
  quota_notify: boolean;
  quota_renew_days: number;
  update_auto: boolean;
  update_notified: string | null;
  web_apps: WebAppConfig[];
}

// The settings a patch may change; a member left out keeps its value.
export type SettingsPatch = Partial<
  Pick<
    Settings,
    | "auto_lock_minutes" | "clipboard_clear_secs" | "repo_root" | "repo_concurrency"
    | "repo_fetch_minutes" | "secret_auto" | "secret_patterns" | "api_key_group" | "file_cache_mb"
    | "file_strip_metadata" | "quota_poll_minutes" | "quota_notify" | "quota_renew_days"
    | "update_auto"
  >
>;

export interface ShortcutBinding {
  accel: string;
  default: string;
  error: string | null;
}

export interface ShortcutInfo {
  panel: ShortcutBinding;
  lock: ShortcutBinding;
}

export interface WebAppConfig {
  id: string;
  name: string;
  url: string;
}
