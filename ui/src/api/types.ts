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

export interface SecretKeyView {
  secret_key: string;
  email: string | null;
}

// What removing this device's data would touch.
export interface ResetPreview {
  email: string | null;
  admin: boolean;
  items: number | null;
  pending: boolean;
}

export interface AppInfo {
  version: string;
  commit: string | null;
  debug: boolean;
  os: string;
  arch: string;
  data_dir: string;
  log_dir: string | null;
  isolated: boolean;
  server: string;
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

// An item's members as stored; create_item and update_item take the same object.
export type ItemData = Record<string, unknown>;

// One item as get_item answers it: its members without the secret ones, which are named in
// secret_fields when they hold a value.
export interface ItemView {
  id: string;
  type: string;
  data: ItemData;
  secret_fields: string[];
  updated_at: number;
}

// A password-list entry as note_entry_save takes it; no id adds a new entry.
export interface EntryInput {
  id: string | null;
  title: string;
  username: string;
  url: string;
  notes: string;
}

// The password of an entry: typed by the user or generated.
export type NewPassword =
  | { kind: "manual"; value: string }
  | { kind: "generate"; length?: number | null; symbols?: boolean | null };

// One confirmed row of converting a note's text into accounts.
export interface ConvertRowInput {
  title: string;
  username: string;
  password: string;
  url: string;
  notes: string;
}

export interface ConvertPreview {
  entries: ConvertRowInput[];
  skipped: string[];
}

// One old password of an entry, newest first.
export interface HistoryEntry {
  index: number;
  changed_at: number;
}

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

export interface ShortcutBinding {
  accel: string;
  default: string;
  error: string | null;
}

export interface ShortcutInfo {
  panel: ShortcutBinding;
  lock: ShortcutBinding;
}

// What git last found in a working copy.
export interface GitStatus {
  branch: string | null;
  oid: string | null;
  upstream: string | null;
  ahead: number;
  behind: number;
  staged: number;
  modified: number;
  conflicted: number;
  untracked: number;
}

export type RepoOp = "clone" | "pull" | "fetch";

// The result of one operation on one repository, tagged by its kind.
export type RepoOutcome =
  | { kind: "updated"; commits: number }
  | { kind: "up_to_date" | "fetched" | "cloned" | "linked" }
  | { kind: "skipped"; reason: string; message: string }
  | { kind: "failed"; message: string };

// The live state of one repository on this device (the tail of each row, and "repo-progress").
export interface RepoState {
  status: GitStatus | null;
  state: "ok" | "missing" | "not_repo" | null;
  error: string | null;
  last_op: { op: RepoOp; outcome: RepoOutcome; at: number } | null;
  running: RepoOp | null;
  checked_at: number | null;
}

// One repository of repo_list.
export interface RepoRecord extends RepoState {
  id: string;
  name: string;
  url: string;
  group_id: string | null;
  group: string;
  default_branch: string | null;
  tags: string[];
  auth_ref: string | null;
  notes: string | null;
  updated_at: number;
  local_path: string | null;
  auto_pull: boolean;
  hidden: boolean;
  clone_target: string | null;
}

export interface RepoGroupRow {
  id: string;
  name: string;
  dir: string | null;
  effective_dir: string;
  count: number;
}

export interface BatchProgress {
  op: RepoOp;
  total: number;
  done: number;
  background: boolean;
}

export interface BatchSummary {
  op: RepoOp;
  total: number;
  updated: number;
  up_to_date: number;
  fetched: number;
  cloned: number;
  linked: number;
  skipped: number;
  failed: number;
}

export interface RepoList {
  repos: RepoRecord[];
  groups: RepoGroupRow[];
  git_version: string | null;
  git_error: string | null;
  last_fetch_at: number | null;
  root: string;
  home: string;
  batch: BatchProgress | null;
}

// One working copy repo_scan found, with the stored repository of the same remote.
export interface ScannedRepo {
  path: string;
  remote_url: string | null;
  branch: string | null;
  name: string;
  group: string;
  matched_id: string | null;
  matched_name: string | null;
  linked: boolean;
}

// What repo_inspect reads of one folder.
export interface RepoInspect {
  path: string;
  is_repo: boolean;
  remote_url: string | null;
  branch: string | null;
}

// One row of repo_import; members left out or null are not given.
export interface ImportEntry {
  name: string;
  url: string;
  group_id?: string | null;
  group?: string | null;
  default_branch?: string | null;
  description?: string | null;
  tags?: string[] | null;
  auth_ref?: string | null;
  local_path?: string | null;
}

// One repository a hosting account's token can see; exists when the list holds it already.
export interface RemoteRepo {
  name: string;
  group: string;
  full_name: string;
  ssh_url: string;
  https_url: string;
  default_branch: string | null;
  description: string | null;
  private: boolean;
  fork: boolean;
  archived: boolean;
  pushed_at: string | null;
  exists: boolean;
}

export interface RepoImportResult {
  created: number;
  linked: number;
  skipped: number;
}

export type RepoOpenTarget = "terminal" | "editor" | "folder";

// The "repo-batch" event: the running batch, and the summary once it ended.
export interface RepoBatchEvent {
  progress: BatchProgress | null;
  summary: BatchSummary | null;
}

// Whose a secret file is: every device that cloned the repository, or one device only.
export type SecretScope = "all" | "device";

// How the last pass found a secret file on this device.
export type SecretStateKind =
  | "in_sync"
  | "local_changed"
  | "vault_changed"
  | "conflict"
  | "vault_conflict"
  | "local_deleted"
  | "not_cloned"
  | "other_device"
  | "blocked";

export interface SecretFileState {
  kind: SecretStateKind;
  // Why the file cannot be reconciled (blocked only).
  reason?: string;
}

// One tracked secret file of secret_list; state is null before the first pass saw it.
export interface SecretFileRecord {
  id: string;
  repo_id: string;
  path: string;
  scope: SecretScope;
  mine: boolean;
  owner_name: string | null;
  edited_on: string | null;
  notes: string | null;
  size: number;
  updated_at: number;
  conflict: { edited_on: string | null; at: number | null; size: number } | null;
  state: SecretFileState | null;
  checked_at: number | null;
}

// One file secret_scan offers for tracking.
export interface SecretCandidate {
  path: string;
  size: number;
  ignored: boolean;
  too_large: boolean;
  tracked_id: string | null;
  suggested_scope: SecretScope;
}

export interface SecretTrackEntry {
  path: string;
  scope: SecretScope;
  exclude: boolean;
}

export interface SecretTrackResult {
  added: number;
  failed: { path: string; message: string }[];
}

// Which version secret_resolve keeps.
export type SecretChoice = "disk" | "vault" | "other";

// One side of secret_diff; `at` is when it was written, when known.
export interface SecretDiffSide {
  size: number;
  lines: number;
  edited_on: string | null;
  at: number | null;
}

// One key of the compared versions; a side lacking the key has null, the others a masked value.
export interface SecretDiffKey {
  key: string;
  disk: string | null;
  vault: string | null;
  other: string | null;
  same: boolean;
}

export interface SecretDiff {
  disk: SecretDiffSide | null;
  vault: SecretDiffSide;
  other: SecretDiffSide | null;
  keys: SecretDiffKey[];
}

export interface WebAppConfig {
  id: string;
  name: string;
  url: string;
}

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

// The AI subscriptions' quota (quota_list, quota_providers, quota_tools, quota_suggestions).
export type QuotaWindowName =
  | "five_hour" | "daily" | "weekly" | "monthly" | "plan" | "opus" | "mcp" | "credits" | "extra"
  | "balance" | "booster";
export type QuotaWindowId = QuotaWindowName | { minutes: number };
export type QuotaWindowKind =
  | { type: "percent" }
  | { type: "count"; used: number | null; limit: number | null }
  | { type: "money"; amount: number | null; currency: string };
export interface QuotaWindow {
  label: QuotaWindowId;
  kind: QuotaWindowKind;
  used_percent: number | null;
  resets_at: number | null;
}
export interface QuotaSnapshot {
  plan: string | null;
  windows: QuotaWindow[];
  fetched_at: number;
}
export type QuotaLocalTool = "claude-code" | "codex" | "kimi-code";
export type QuotaErrorKind =
  | "missing" | "rejected" | "expired" | "authorization" | "network" | "upstream" | "decoding";
export interface QuotaEntry {
  id: string;
  name: string;
  provider: string;
  auto: boolean;
  experimental: boolean;
  source: { kind: "local" | "key"; label: string; local: QuotaLocalTool | null } | null;
  plan: string | null;
  snapshot: QuotaSnapshot | null;
  error: { kind: QuotaErrorKind; message: string; transient: boolean } | null;
  checking: boolean;
  checked_at: number | null;
  alert_threshold: number | null;
  low: boolean;
  renew_on: string | null;
  renew_in_days: number | null;
  monthly_price: string | null;
}
export interface QuotaProvider {
  id: string;
  label: string;
  key_provider: string | null;
  local: { credential_ref: string; label: string; command: string; detected: boolean } | null;
  experimental: boolean;
}
export type QuotaToolStateName =
  | "not_found" | "not_logged_in" | "api_key_mode" | "logged_out" | "expired" | "ready" | "locked";
export interface QuotaToolState {
  source: QuotaLocalTool;
  state: QuotaToolStateName;
  binary: string | null;
  expires_at: number | null;
}
export interface QuotaSuggestion {
  provider: string;
  credential_ref: string;
  name: string;
  source: string;
}

// The updater's state (`update_info`, `update_check`, the event "update-changed").
export type UpdatePhase = "idle" | "checking" | "downloading" | "installing";
export interface ReleaseNotes {
  version: string;
  date: string | null;
  notes: string;
}
export interface AvailableUpdate {
  version: string;
  date: string | null;
  notes: ReleaseNotes[];
}
export interface UpdateStatus {
  current: string;
  disabled: string | null;
  install_blocked: string | null;
  phase: UpdatePhase;
  checked_at: number | null;
  available: AvailableUpdate | null;
  downloaded: number;
  total: number | null;
  error: string | null;
}

// A file item's record for its detail and the preview window (file_get).
export interface FileView {
  id: string;
  filename: string;
  mime: string;
  kind: string;
  size: number;
  category: string;
  sensitive: boolean;
  width: number | null;
  height: number | null;
  tags: string[];
  notes: string;
  imported_at: number;
  updated_at: number;
  taken_at: string | null;
  metadata_removed: boolean;
  has_thumb: boolean;
  has_preview: boolean;
  local: boolean;
  offline: boolean;
  uploading: boolean;
  deleted: boolean;
}

// One file a picked path would bring in (file_scan).
export interface ScannedFile {
  path: string;
  name: string;
  size: number;
  mime: string;
  kind: string;
  default_category: string;
  too_large: boolean;
}

export interface ImportOptions {
  category: string | null;
  sensitive: boolean;
  strip_metadata: boolean;
  compress: boolean;
  tags: string[];
}

export interface ImportResult {
  path: string;
  name: string;
  id: string | null;
  error: string | null;
  metadata_removed: boolean;
  metadata_kept: boolean;
}

export interface ImportProgress {
  index: number;
  total: number;
  name: string;
}

// "file-download-progress": a file's content being fetched from the account server, in bytes.
export interface FileDownloadProgress {
  item_id: string;
  done: number;
  total: number;
}

// The desktop window's "drag-enter", "drag-leave" and "drag-drop": the local paths of the files
// dragged over it from another program (none on leaving).
export interface DraggedPaths {
  paths: string[];
}

// The edits of file_update; a member left null keeps its value.
export interface FilePatch {
  filename?: string | null;
  category?: string | null;
  sensitive?: boolean | null;
  tags?: string[] | null;
  notes?: string | null;
}

export interface ShredResult {
  path: string;
  error: string | null;
}

export interface TransferProgress {
  item_id: string;
  name: string;
  direction: "upload" | "download";
  done_bytes: number;
  total_bytes: number;
}

// This device's file cache (file_cache_info): the originals kept here, those waiting for upload,
// the thumbnails and previews, and the limit, in bytes.
export interface FileCacheInfo {
  cached_bytes: number;
  pending_bytes: number;
  derived_bytes: number;
  limit_bytes: number;
}

// The background transfer's state (file_transfer and "files-transfer").
export interface TransferStatus {
  paused: boolean;
  active: TransferProgress | null;
  pending_files: number;
  pending_bytes: number;
  error: string | null;
}
