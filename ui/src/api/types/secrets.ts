// Secret files of repositories: their tracking, state and the compared versions.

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
