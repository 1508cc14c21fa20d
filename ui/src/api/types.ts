// The records the views read from the back end's answers.

export interface VaultStatus {
  initialized: boolean;
  unlocked: boolean;
  secret_key_on_device: boolean;
  biometric_supported: boolean;
  biometric_available: boolean;
  biometric_issue: string | null;
  biometric_enabled: boolean;
  biometric_pending: boolean;
  password_required: boolean;
}

export interface RecoveryKit {
  secret_key: string;
  recovery_code: string | null;
}

export interface FileSummary {
  mime: string;
  size: number;
  category: string;
  sensitive: boolean;
  width: number | null;
  height: number | null;
  has_thumb: boolean;
  has_preview: boolean;
}

export interface NoteAccount {
  id: string;
  title: string;
  username: string;
  host: string;
}

export interface ItemSummary {
  id: string;
  type: string;
  title: string;
  subtitle: string;
  provider: string | null;
  expires_at: string | null;
  tags: string[];
  group_id: string | null;
  file?: FileSummary;
  note?: { format: string; accounts: NoteAccount[] };
  updated_at: number;
  deleted: boolean;
}

export interface Settings {
  auto_lock_minutes: number;
  clipboard_clear_secs: number;
  biometric_enabled: boolean;
  file_strip_metadata: boolean;
  [member: string]: unknown;
}

export interface SyncRemote {
  server_url: string;
  email: string;
  device_id: string;
  role: string;
  last_seen_revision: number;
  last_sync_at: number | null;
}

export interface SyncStatus {
  phase: "off" | "idle" | "syncing" | "offline" | "error";
  last_sync_at: number | null;
  message: string | null;
  last_conflicts: number;
  realtime: boolean;
}

export interface SyncInfo {
  default_server: string;
  remote: SyncRemote | null;
  status: SyncStatus;
}

export interface ShortcutBinding {
  accel: string;
  default: string;
  error: string | null;
}

export interface ShortcutInfo {
  panel: ShortcutBinding;
  lock: ShortcutBinding;
}

export interface UpdateStatus {
  current: string;
  disabled: string | null;
  install_blocked: string | null;
  phase: string;
  checked_at: number | null;
  available: { version: string; date: string | null } | null;
  downloaded: number;
  total: number | null;
  error: string | null;
}

export interface RepoRecord {
  id: string;
  local_path: string | null;
  hidden: boolean;
  status: { behind: number } | null;
}

export interface RepoList {
  repos: RepoRecord[];
}

export interface WebAppConfig {
  id: string;
  name: string;
  url: string;
}
