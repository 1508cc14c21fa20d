// SSH: signing confirmations, exports, the agent and the key files.

// One signing request of an SSH client waiting for the user (ssh_confirm_pending).
export interface ConfirmRequest {
  id: number;
  key_id: string;
  key_name: string;
  fingerprint: string;
  app: string | null;
  commands: string[];
  origin: string;
  host: string | null;
  forwarded: boolean;
  locked: boolean;
  deadline: number;
}

export interface PendingConfirm {
  request: ConfirmRequest;
  queued: number;
}

export type ConfirmAnswer = "deny" | "once" | "remember";

// Where this device last exported an SSH key (ssh_exported).
export interface ExportedPath {
  path: string;
  exists: boolean;
}

// The SSH agent and the key files as the SSH page shows them (ssh_agent_info).
export type SshMode = "agent" | "files" | "off";

export interface AgentSetup {
  configured: boolean;
  config_path: string | null;
  snippet: string | null;
  git_ssh_command: string | null;
}

export interface OfferedKey {
  id: string;
  name: string;
  fingerprint: string;
  from_group: boolean;
  confirm: boolean;
}

export interface AgentUse {
  at: number;
  key_name: string;
  client: string;
  host: string | null;
  allowed: boolean;
}

export interface KeyFile {
  path: string;
  key_id: string;
  name: string;
  default_path: boolean;
  exists: boolean;
}

export interface KeyFilesState {
  files: KeyFile[];
  backups: { path: string; backup: string }[];
  config_block: boolean;
  config_path: string;
  problems: string[];
}

export interface AgentInfo {
  mode: SshMode;
  running: boolean;
  error: string | null;
  service_conflict: boolean;
  endpoint: string;
  platform: string;
  setup: AgentSetup;
  group: { id: string; name: string } | null;
  offered: OfferedKey[];
  too_many: boolean;
  recent: AgentUse[];
  persist: boolean;
  cache: { count: number; saved_at: number } | null;
  files: KeyFilesState | null;
}

// A private-key file found in the user's .ssh folder (ssh_scan).
export interface ScannedKey {
  path: string;
  file_name: string;
  encrypted: boolean;
  algorithm: string | null;
  fingerprint: string | null;
  comment: string | null;
  problem: string | null;
  imported_as: string | null;
}
