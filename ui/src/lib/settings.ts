// The settings page's rules that need no React: the offered choices, the pattern input, the new
// master password check and the shortcut recorder's reading of a key press.
import { keyComboFromEvent, shortcutLabel } from "./format";
import { codePoints } from "./password";

// One segmented choice of a numeric setting: its options, unit and how a value reads.
export interface Choice {
  options: number[];
  unit: string;
  label?: (v: number) => string | null;
}

const offWhenZero = (v: number) => (v === 0 ? "关闭" : null);
const gigabytes = (v: number) => (v >= 1024 ? `${v / 1024} GB` : null);

export const kChoices = {
  auto_lock_minutes: { options: [1, 5, 15, 30, 60], unit: "分钟" },
  clipboard_clear_secs: { options: [15, 30, 60, 120], unit: "秒" },
  file_cache_mb: { options: [512, 1024, 2048, 5120, 10240], unit: "MB", label: gigabytes },
  quota_poll_minutes: { options: [15, 30, 60, 120], unit: "分钟" },
  quota_renew_days: { options: [0, 1, 3, 7], unit: "天", label: offWhenZero },
  repo_concurrency: { options: [2, 4, 8], unit: "个" },
  repo_fetch_minutes: { options: [0, 15, 30, 60], unit: "分钟", label: offWhenZero },
} satisfies Record<string, Choice>;

// The patterns typed into the candidate-files input: split at commas (either width) and line
// breaks, each trimmed, empty parts dropped.
export function splitPatterns(text: string): string[] {
  return text
    .split(/[,，\r\n]/)
    .map((p) => p.trim())
    .filter((p) => p !== "");
}

// The patterns to save from the typed text, or null when they are the stored ones.
export function changedPatterns(text: string, stored: string[]): string[] | null {
  const next = splitPatterns(text);
  return next.join(", ") === stored.join(", ") ? null : next;
}

export const kMinPasswordLength = 10;

// Why a new master password cannot be sent, or null when it can.
export function newPasswordError(password: string, repeated: string): string | null {
  if (codePoints(password) < kMinPasswordLength) return "新主密码至少 10 个字符";
  if (password !== repeated) return "两次输入的新主密码不一致";
  return null;
}

// What one key press means to the shortcut recorder.
export type RecorderStep =
  | { kind: "wait"; shown: string }
  | { kind: "cancel" }
  | { kind: "unusable" }
  | { kind: "record"; accel: string };

type KeyPress = Parameters<typeof keyComboFromEvent>[0];

// The held modifiers as the recorder shows them: "Ctrl+Shift+…", or the request to press one.
export function heldLabel(press: KeyPress): string {
  const { modifiers } = keyComboFromEvent(press);
  return modifiers.length === 0 ? "请按组合键…" : shortcutLabel(modifiers.join("+")) + "+…";
}

export function recorderStep(press: KeyPress): RecorderStep {
  const combo = keyComboFromEvent(press);
  if (combo.modifierOnly) return { kind: "wait", shown: heldLabel(press) };
  if (combo.modifiers.length === 0 && press.code === "Escape") return { kind: "cancel" };
  if (combo.key === null) return { kind: "unusable" };
  return { kind: "record", accel: [...combo.modifiers, combo.key].join("+") };
}

// The file cache's stacked bar: each part's share of the limit in percent, at most 100 each. The
// limit is the back end's, or the setting's megabytes before the back end names one.
export function cacheBarShares(
  info: { cached_bytes: number; pending_bytes: number; derived_bytes: number; limit_bytes: number },
  cacheMb: number,
): { limit: number; cached: number; pending: number; derived: number } {
  const limit = info.limit_bytes > 0 ? info.limit_bytes : cacheMb * 1_048_576;
  const share = (bytes: number) => (limit > 0 ? Math.min(100, (bytes / limit) * 100) : 0);
  return { limit, cached: share(info.cached_bytes), pending: share(info.pending_bytes), derived: share(info.derived_bytes) };
}
