// The back end's commands as the interface calls them: each command's name with the arguments
// it reads and the answer it gives, and the error codes it fails with. Every call of the
// interface goes through `call`, so a command or argument that does not exist, or a wrong type,
// fails the type check. A command appears here once the back end's command table answers it.
import { callCommand, type CallOptions } from "./bridge";
import type {
  AdminUser, DetectedProvider, EnvExport, GroupKind, GroupView, ProviderSpec, Tool, AgentInfo, AppInfo, BatchSummary, ConfirmAnswer, ConvertPreview, ConvertRowInput,
  EntryInput, ExportedPath, FileCacheInfo, FilePatch, FileView, HistoryEntry, ImportEntry,
  ImportOptions, ImportResult, Invite, ItemData, ItemSummary, ItemView, NewPassword, PendingConfirm,
  QuotaEntry, QuotaProvider, QuotaSuggestion, QuotaToolState, RecoveryKit, RemoteRepo, RepoImportResult,
  RepoInspect, RepoList, RepoOp, RepoOpenTarget, ResetPreview, ScannedFile, ScannedKey, ScannedRepo,
  SecretCandidate, SecretChoice, SecretDiff, SecretFileRecord, SecretKeyView, SecretScope,
  SecretTrackEntry, SecretTrackResult, ServerStats, Settings, SettingsPatch, ShortcutInfo,
  ShredResult, SshMode, SwitchResult, SyncDevice, SyncInfo, TransferStatus, UpdateStatus, VaultStatus,
  WebAppConfig,
} from "./types";

// The error codes of the back end's command errors, in its order.
export const kErrorCodes = [
  "internal",
  "bad_request",
  "not_found",
  "conflict",
  "locked",
  "not_initialized",
  "wrong_credentials",
  "wrong_recovery_code",
  "already_exists",
  "secret_key_missing",
  "secret_key_format",
  "password_required",
  "biometric_failed",
  "biometric_not_enabled",
  "biometric_unavailable",
  "cancelled",
  "unsupported",
  "keystore",
  "clipboard",
  "connected",
  "not_connected",
  "network",
  "sync",
  "invalid_credentials",
  "invite_invalid",
  "account_mismatch",
  "disabled",
  "forbidden",
  "unauthorized",
  "last_admin",
  "local_wipe_failed",
  "remote_only_files",
  "need_passphrase",
  "wrong_passphrase",
  "bad_key",
  "open",
  "open_failed",
  "missing",
  "hosting",
  "not_cloned",
  "not_ignored",
  "git_missing",
  "verify_required",
  "shortcut_invalid",
  "shortcut_unavailable",
  "webapp_invalid",
  "webapp_limit",
  "webapp",
  "busy",
  "up_to_date",
  "update",
  "io",
  "git",
  "integrity",
  "not_local",
  "too_large",
] as const;

export type ErrorCode = (typeof kErrorCodes)[number];

// A failed command's value: a code to branch on and a message for the user.
export interface CmdError {
  code: ErrorCode;
  message: string;
}

type None = Record<string, never>;
type Id = { id: string };
type Entry = { id: string; entryId: string };
type OldPassword = Entry & { index: number };

// Each command: the arguments under the keys the back end reads (an optional one is sent as
// null when missing) and its answer (null for the commands that answer nothing).
export interface Commands {
  // The vault's lifecycle, the Secret Key, the reset reads and the settings.
  status: { args: None; result: VaultStatus };
  create_vault: {
    args: { password: string; email: string | null; withRecoveryCode: boolean };
    result: RecoveryKit;
  };
  unlock_with_password: { args: { password: string; secretKey: string | null }; result: null };
  unlock_with_biometric: { args: None; result: null };
  lock: { args: None; result: null };
  set_biometric: { args: { enabled: boolean }; result: null };
  change_password: { args: { oldPassword: string; newPassword: string }; result: null };
  recover: {
    args: { recoveryCode: string; secretKey: string | null; newPassword: string };
    result: null;
  };
  secret_key_reveal: { args: { password: string }; result: SecretKeyView };
  secret_key_copy: { args: { password: string }; result: null };
  reset_preview: { args: None; result: ResetPreview };
  get_settings: { args: None; result: Settings };
  update_settings_cmd: { args: { patch: SettingsPatch }; result: Settings };

  // Items of every type: lists, search, view, edit, secret fields and the trash.
  list_items: { args: { itemType: string | null }; result: ItemSummary[] };
  search_items: { args: { query: string }; result: ItemSummary[] };
  list_trash: { args: None; result: ItemSummary[] };
  get_item: { args: Id; result: ItemView };
  reveal_field: { args: Id & { field: string }; result: string };
  copy_field: { args: Id & { field: string }; result: null };
  create_item: { args: { itemType: string; data: ItemData }; result: ItemSummary };
  update_item: { args: Id & { data: ItemData }; result: ItemSummary };
  delete_item: { args: Id; result: null };
  restore_item: { args: Id; result: null };
  purge_item: { args: Id; result: null };

  // API keys: the provider table and the environment export.
  api_key_providers: { args: None; result: ProviderSpec[] };
  detect_provider: { args: { key: string }; result: DetectedProvider | null };
  apikey_env: { args: None; result: EnvExport };
  apikey_copy_env: { args: None; result: number };
  apikey_set_target: { args: { tool: Tool; id: string | null }; result: null };

  // Repositories: the list with this device's clone state, batches and the status refresh.
  repo_list: { args: None; result: RepoList };
  repo_run: { args: { op: RepoOp; ids: string[] | null; root: string | null }; result: BatchSummary };
  repo_refresh: { args: { ids: string[] | null }; result: null };
  repo_import: { args: { entries: ImportEntry[] }; result: RepoImportResult };
  repo_scan: { args: { root: string }; result: ScannedRepo[] };
  repo_inspect: { args: { path: string }; result: RepoInspect };
  repo_remote_list: { args: { credentialId: string }; result: RemoteRepo[] };
  repo_set_local: {
    args: { id: string; localPath: string | null; autoPull: boolean | null; hidden: boolean | null };
    result: null;
  };
  repo_group_set_dir: { args: { id: string; dir: string | null }; result: null };
  repo_pick_folder: { args: { title: string | null; start: string | null }; result: string | null };
  repo_open: { args: { id: string; target: RepoOpenTarget }; result: null };

  // Secret files of the repositories: the tracked files with their last state, a pass now, the
  // candidates of a scan, tracking, scope, the local exclude rule, untracking, resolution and
  // the comparison of versions.
  secret_list: { args: { repoId: string | null }; result: SecretFileRecord[] };
  secret_check: { args: None; result: null };
  secret_scan: { args: { repoId: string }; result: SecretCandidate[] };
  secret_track: { args: { repoId: string; entries: SecretTrackEntry[] }; result: SecretTrackResult };
  secret_untrack: { args: Id; result: null };
  secret_set_scope: { args: Id & { scope: SecretScope }; result: null };
  secret_exclude: { args: Id; result: null };
  secret_resolve: { args: Id & { choice: SecretChoice }; result: null };
  secret_diff: { args: Id; result: SecretDiff };

  // Groups of repositories, API keys and SSH keys.
  group_list: { args: { kind: GroupKind }; result: GroupView[] };
  group_create: { args: { kind: GroupKind; name: string }; result: string };
  group_rename: { args: Id & { name: string }; result: null };
  group_delete: { args: Id; result: null };

  // Notes: password-list entries, their old passwords, conversion and links.
  note_convert_preview: { args: Id; result: ConvertPreview };
  note_convert: { args: Id & { rows: ConvertRowInput[] }; result: number };
  note_entry_flags: { args: Id; result: string[] };
  note_entry_save: {
    args: Id & { entry: EntryInput; password: NewPassword | null };
    result: string;
  };
  note_entry_set_password: { args: Entry & { password: NewPassword }; result: null };
  note_entry_move: { args: Entry & { to: number }; result: null };
  note_entry_delete: { args: Entry; result: null };
  note_entry_reveal: { args: Entry; result: string };
  note_entry_copy: { args: Entry; result: null };
  note_history_list: { args: Entry; result: HistoryEntry[] };
  note_history_reveal: { args: OldPassword; result: string };
  note_history_copy: { args: OldPassword; result: null };
  note_history_restore: { args: OldPassword; result: null };
  note_open_link: { args: { url: string }; result: null };
  note_open_entry_url: { args: { url: string }; result: null };

  // SSH keys: import, generation, the .ssh scan, export and the per-key commands.
  ssh_scan: { args: None; result: ScannedKey[] };
  ssh_import: {
    args: {
      path: string | null;
      pem: string | null;
      passphrase: string | null;
      name: string | null;
      groupId: string | null;
    };
    result: ItemSummary;
  };
  ssh_generate: {
    args: { name: string; comment: string | null; groupId: string | null };
    result: ItemSummary;
  };
  ssh_set_flag: {
    args: Id & { flag: "agent_enabled" | "require_confirm"; value: boolean };
    result: null;
  };
  ssh_copy_public: { args: Id; result: null };
  ssh_open_site: { args: { site: "github" | "gitlab" | "gitee" }; result: null };
  ssh_pick_export: { args: Id; result: string | null };
  ssh_export: { args: Id & { path: string; passphrase: string | null }; result: null };
  ssh_exported: { args: Id; result: ExportedPath | null };
  ssh_forget_export: { args: Id; result: null };

  // The SSH agent: its state, how keys reach SSH clients, the set-up of ssh, the key group,
  // its confirmation window and keeping keys while locked.
  ssh_agent_info: { args: None; result: AgentInfo };
  ssh_set_mode: { args: { mode: SshMode }; result: string[] };
  ssh_agent_restart: { args: None; result: null };
  ssh_agent_setup: { args: None; result: null };
  ssh_set_group: { args: { id: string | null }; result: null };
  ssh_confirm_pending: { args: None; result: PendingConfirm | null };
  ssh_confirm_answer: { args: { id: number; answer: ConfirmAnswer }; result: null };
  ssh_agent_persist: { args: { enabled: boolean }; result: null };

  // The AI subscriptions' quota: the entries with their readings, refreshes, the services, the
  // local AI tools and the entries that could be added.
  quota_list: { args: None; result: QuotaEntry[] };
  quota_refresh: { args: { ids: string[]; interactive: boolean }; result: null };
  quota_refresh_stale: { args: None; result: null };
  quota_providers: { args: None; result: QuotaProvider[] };
  quota_tools: { args: None; result: QuotaToolState[] };
  quota_suggestions: { args: None; result: QuotaSuggestion[] };

  // The updater: its state, a check now, installing the newer release, the download site.
  update_info: { args: None; result: UpdateStatus };
  update_check: { args: None; result: UpdateStatus };
  update_install: { args: None; result: null };
  update_open_site: { args: None; result: null };

  // The program: its build, its folders, removing its data, the windows.
  app_info: { args: None; result: AppInfo };
  app_open_dir: { args: { which: "data" | "logs" }; result: null };
  autostart_get: { args: None; result: boolean };
  autostart_set: { args: { enabled: boolean }; result: boolean };
  reset_all_data: { args: None; result: null };
  delete_account: { args: { password: string }; result: null };
  hide_panel: { args: None; result: null };
  open_main_window: { args: None; result: null };
  webapp_forward: { args: None; result: null };

  // Web apps: the saved list and the web-app window.
  webapp_list: { args: None; result: WebAppConfig[] };
  webapp_save: { args: { id: string | null; name: string; url: string }; result: WebAppConfig[] };
  webapp_move: { args: Id & { delta: number }; result: WebAppConfig[] };
  webapp_delete: { args: Id; result: WebAppConfig[] };
  webapp_open: { args: Id; result: null };
  webapp_activate: { args: Id; result: null };
  webapp_active: { args: None; result: string | null };
  webapp_url: { args: None; result: string | null };
  webapp_back: { args: None; result: null };
  webapp_reload: { args: None; result: null };
  webapp_hide: { args: None; result: null };
  webapp_external: { args: None; result: null };
  webapp_manager: { args: None; result: null };
  copy_text: { args: { text: string }; result: null };

  // The global shortcuts.
  shortcut_info: { args: None; result: ShortcutInfo };
  set_shortcut: { args: { which: "panel" | "lock"; accel: string }; result: ShortcutInfo };
  pause_shortcuts: { args: { paused: boolean }; result: null };

  // Sync, this device's connection, the account's devices and the server's administration.
  sync_info: { args: None; result: SyncInfo };
  sync_now: { args: None; result: null };
  sync_connect: {
    args: { email: string; password: string; inviteCode: string | null; mode: "register" | "login" };
    result: null;
  };
  sync_login_new_device: {
    args: { email: string; password: string; secretKey: string };
    result: null;
  };
  sync_switch_account: {
    args: { email: string; password: string; secretKey: string; merge: boolean };
    result: SwitchResult;
  };
  sync_disconnect: { args: None; result: null };
  list_devices: { args: None; result: SyncDevice[] };
  revoke_device: { args: Id; result: null };
  admin_stats: { args: None; result: ServerStats };
  admin_list_users: { args: None; result: AdminUser[] };
  admin_update_user: { args: Id & { disabled: boolean | null; quotaBytes: number | null }; result: null };
  admin_delete_user: { args: Id; result: null };
  admin_list_invites: { args: None; result: Invite[] };
  admin_create_invite: { args: { note: string | null }; result: Invite };
  admin_delete_invite: { args: Id; result: null };

  // Encrypted files: picking, import, records and edits, content, export, the identity check,
  // shredding originals and the background transfer.
  file_pick: { args: { folder: boolean }; result: string[] };
  file_scan: { args: { paths: string[] }; result: ScannedFile[] };
  file_import: { args: { paths: string[]; options: ImportOptions }; result: ImportResult[] };
  file_get: { args: Id; result: FileView };
  file_update: { args: Id & { patch: FilePatch }; result: ItemSummary };
  file_thumb: { args: Id; result: Uint8Array };
  file_content: { args: Id; result: Uint8Array };
  file_export: { args: Id; result: string | null };
  file_open_preview: { args: Id; result: null };
  file_set_offline: { args: Id & { offline: boolean }; result: null };
  file_shred: { args: { paths: string[] }; result: ShredResult[] };
  file_verified: { args: None; result: boolean };
  file_verify: { args: None; result: null };
  file_verify_password: { args: { password: string }; result: null };
  file_transfer: { args: None; result: TransferStatus };
  file_transfer_pause: { args: { paused: boolean }; result: null };
  file_cache_info: { args: None; result: FileCacheInfo };
  // The bytes freed.
  file_cache_clear: { args: None; result: number };
  // A file saved outside the vault: the bytes are the request's body, the name a header.
  file_save_copy: { args: Uint8Array; result: string | null };
}

export type CommandName = keyof Commands;
export type ArgsOf<C extends CommandName> = Commands[C]["args"];
export type ResultOf<C extends CommandName> = Commands[C]["result"];

// The commands whose arguments are an object of named members (all but the raw-byte ones).
export type ObjectCommand = {
  [C in CommandName]: ArgsOf<C> extends Uint8Array ? never : C;
}[CommandName];

// The arguments of a call: none for a command without arguments.
type CallArgs<C extends ObjectCommand> = ArgsOf<C> extends None ? [args?: None] : [args: ArgsOf<C>];

// Calls one command; resolves with its answer, rejects with its CmdError (or a text when the
// call could not be made).
export function call<C extends ObjectCommand>(name: C, ...args: CallArgs<C>): Promise<ResultOf<C>> {
  return callCommand<ResultOf<C>>(name, (args[0] ?? {}) as Record<string, unknown>);
}

// Hands bytes to the save dialog under the suggested file name; resolves with the path chosen,
// null when the user cancelled.
export function saveFileCopy(bytes: Uint8Array, name: string): Promise<string | null> {
  const options: CallOptions = { headers: { "x-qm-name": encodeURIComponent(name) } };
  return callCommand<ResultOf<"file_save_copy">>("file_save_copy", bytes, options);
}
