// Repositories: git's findings, the list with its batches, scans and imports.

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
