// The secret-file panel's texts and rules without React: the scope and state labels, which files
// wait for the user, the size text, the action a row offers, the paths typed by hand and the
// counts per repository the repositories page shows.
import type { SecretCandidate, SecretFileRecord, SecretScope, SecretStateKind } from "../api/types";
import type { Tone } from "./format";

export const kScopeLabels: Record<SecretScope, string> = { all: "多机", device: "本机" };

const otherDevice = (name: string | null) => name ?? "其他电脑";

// "多机", "本机", or "本机 · {owner}" for a file that is another device's own.
export function scopeLabel(file: Pick<SecretFileRecord, "scope" | "mine" | "owner_name">): string {
  if (file.scope === "device" && !file.mine) return `本机 · ${otherDevice(file.owner_name)}`;
  return kScopeLabels[file.scope];
}

export interface StateLabel {
  tone: Tone;
  text: string;
}

// How the last pass found the file; `auto` is the secret_auto setting.
export function secretStateLabel(file: Pick<SecretFileRecord, "state" | "owner_name">, auto: boolean): StateLabel {
  const kind = file.state?.kind;
  switch (kind) {
    case undefined:
      return { tone: "gray", text: "检查中" };
    case "in_sync":
      return { tone: "green", text: "已同步" };
    case "local_changed":
      return { tone: "amber", text: auto ? "待保存" : "本机有改动" };
    case "vault_changed":
      return { tone: "blue", text: auto ? "待写入" : "保险库有新版本" };
    case "conflict":
      return { tone: "red", text: "本机与保险库冲突" };
    case "vault_conflict":
      return { tone: "red", text: "两台电脑的修改冲突" };
    case "local_deleted":
      return { tone: "amber", text: "本机已删除" };
    case "not_cloned":
      return { tone: "gray", text: "本机没有仓库" };
    case "other_device":
      return { tone: "gray", text: `${otherDevice(file.owner_name)} 的本机密档` };
    case "blocked":
      return { tone: "red", text: "无法同步" };
  }
}

const kAttention: ReadonlySet<SecretStateKind> = new Set(["conflict", "vault_conflict", "local_deleted", "blocked"]);

// The files the user has to look at: conflicts, deletions and refusals.
export function needsAttention(file: Pick<SecretFileRecord, "state">): boolean {
  return !!file.state && kAttention.has(file.state.kind);
}

// "{n} B" below 1024 bytes, then kilobytes with one decimal below 10 KB.
export function secretSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  const kb = bytes / 1024;
  return bytes < 10_240 ? `${kb.toFixed(1)} KB` : `${Math.round(kb)} KB`;
}

// What a row's button does, by the file's state.
export type SecretAction =
  | { kind: "diff"; label: string }
  | { kind: "resolve"; label: string; choice: "disk" | "vault"; done: string }
  | { kind: "claim"; label: string; done: string }
  | { kind: "exclude"; label: string; done: string };

export function secretAction(file: Pick<SecretFileRecord, "state">, auto: boolean): SecretAction | null {
  const state = file.state;
  switch (state?.kind) {
    case "conflict":
    case "vault_conflict":
      return { kind: "diff", label: "处理冲突" };
    case "local_changed":
      return auto ? null : { kind: "resolve", label: "保存到保险库", choice: "disk", done: "已保存到保险库" };
    case "vault_changed":
      return auto ? null : { kind: "resolve", label: "写入本机", choice: "vault", done: "已写入本机" };
    case "local_deleted":
      return { kind: "resolve", label: "还原到本机", choice: "vault", done: "已还原到本机" };
    case "other_device":
      return { kind: "claim", label: "认领到本机", done: "已认领到本机" };
    case "blocked":
      return state.reason?.includes("没有被 git 忽略")
        ? { kind: "exclude", label: "加进本机排除", done: "已加进本机排除规则" }
        : null;
    default:
      return null;
  }
}

// Whether the "对比版本…" entry is offered: the versions may differ.
export function canCompare(file: Pick<SecretFileRecord, "state">): boolean {
  const kind = file.state?.kind;
  return kind === "conflict" || kind === "vault_conflict" || kind === "local_changed" || kind === "vault_changed";
}

// A path typed by hand as the scan would list it: trimmed, "\" as "/", without a leading "./"
// or "/"; null when nothing is left.
export function manualPath(text: string): string | null {
  const path = text.trim().replace(/\\/g, "/").replace(/^\.?\//, "");
  return path === "" ? null : path;
}

// "device" when one of the file name's "."-separated parts is "local", else "all".
export function suggestScope(path: string): SecretScope {
  const name = path.slice(path.lastIndexOf("/") + 1);
  return name.split(".").includes("local") ? "device" : "all";
}

// A candidate for a path typed by hand: the scan knows nothing of it.
export function manualCandidate(path: string): SecretCandidate {
  return { path, size: 0, ignored: false, too_large: false, tracked_id: null, suggested_scope: suggestScope(path) };
}

// Whether a candidate starts ticked: new, small enough and ignored by git.
export function preselected(c: SecretCandidate): boolean {
  return c.tracked_id === null && !c.too_large && c.ignored;
}

export function selectable(c: SecretCandidate): boolean {
  return c.tracked_id === null && !c.too_large;
}

export interface SecretCounts {
  total: number;
  attention: number;
}

// The files and those waiting for the user, per repository id.
export function countsByRepo(files: readonly SecretFileRecord[]): Map<string, SecretCounts> {
  const counts = new Map<string, SecretCounts>();
  for (const f of files) {
    const c = counts.get(f.repo_id) ?? { total: 0, attention: 0 };
    c.total++;
    if (needsAttention(f)) c.attention++;
    counts.set(f.repo_id, c);
  }
  return counts;
}
