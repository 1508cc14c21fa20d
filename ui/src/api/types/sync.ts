// Sync: the account, its status, devices, invitations and the administrator's views.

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

// The answer of an account switch: the old items merged in, the file items left out because their
// content is not all on this device, and the folder the old vault was moved to.
export interface SwitchResult {
  imported: number;
  skipped_files: number;
  backup_dir: string;
}

export interface SyncDevice {
  id: string;
  name: string;
  platform: string;
  created_at: number;
  last_seen: number;
  current: boolean;
}

export interface Invite {
  code: string | null;
  id: string;
  note: string | null;
  created_at: number;
  expires_at: number;
  used_by_email: string | null;
  used_at: number | null;
}

export interface AdminUser {
  id: string;
  email: string;
  role: string;
  created_at: number;
  disabled: boolean;
  device_count: number;
  item_count: number;
  used_bytes: number;
  quota_bytes: number | null;
}

export interface ServerStats {
  accounts: number;
  items: number;
  disk_total_bytes: number;
  disk_free_bytes: number;
  version: string;
}
