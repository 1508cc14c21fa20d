// The SSH page's rules without React: the modes and their texts, a key's place in the offered
// order, short forms of paths and fingerprints, and the texts of the mode confirmations.
import type { AgentInfo, SshMode } from "../api/types";
import { spaced } from "./spacing";

export const kSshModes: { mode: SshMode; label: string }[] = [
  { mode: "agent", label: "SSH Agent" },
  { mode: "files", label: "私钥文件" },
  { mode: "off", label: "不提供" },
];

export function modeLabel(mode: SshMode): string {
  return kSshModes.find((m) => m.mode === mode)?.label ?? mode;
}

// The page's subtitle; the agent's until the state is known.
export function modeSubtitle(mode: SshMode | null): string {
  switch (mode) {
    case "files":
      return "私钥加密保存，按顺序写进 ~/.ssh 给 ssh 和 git 直接读取";
    case "off":
      return "私钥加密保存；现在不提供给 ssh，需要时复制公钥或导出到文件";
    default:
      return "私钥加密保存，内置 SSH Agent 让 ssh 和 git 直接使用，私钥不写到磁盘";
  }
}

// A key's 1-based place among the offered keys; 0 when it is not offered or nothing is.
export function offerOrder(info: AgentInfo | null, id: string): number {
  if (!info || info.mode === "off") return 0;
  return info.offered.findIndex((k) => k.id === id) + 1;
}

// A path with everything up to its first ".ssh" folder shown as "~/.ssh", and "/" for "\".
export function shortSshPath(path: string): string {
  const slashed = path.replace(/\\/g, "/");
  const match = /(^|\/)\.ssh\//.exec(slashed);
  if (!match) return slashed;
  return "~/.ssh/" + slashed.slice(match.index + match[0].length);
}

// The start of a fingerprint for a list row: without "SHA256:", 12 characters and "…".
export function shortFingerprint(fingerprint: string): string {
  return fingerprint.replace(/^SHA256:/, "").slice(0, 12) + "…";
}

// The key file written for a key in the mode "files", or null.
export function keyFileOf(info: AgentInfo | null, id: string): { path: string; exists: boolean } | null {
  if (!info || info.mode !== "files" || !info.files) return null;
  return info.files.files.find((f) => f.key_id === id) ?? null;
}

// Whether a change of mode asks first: entering or leaving the key files does.
export function modeChangeAsks(from: SshMode, to: SshMode): boolean {
  return from !== to && (from === "files" || to === "files");
}

// The confirmation of leaving the key files: how many files go and how many are put back.
export function leaveFilesText(label: string, files: number, backups: number): string {
  const back = backups > 0 ? `，原来的 ${backups} 个文件放回原处` : "";
  return `切换为“${label}”后，Quivermarsh 写进 ~/.ssh 的 ${files} 个私钥文件和 config 里的那一段会删除${back}。写入后被改动过的文件不会删除。`;
}

// What a finished mode change tells: a warning with the files left behind, or its success.
export function modeChangeToast(mode: SshMode, left: string[]): { warning: boolean; title: string; description?: string } {
  const label = modeLabel(mode);
  if (left.length > 0) return { warning: true, title: spaced`已切换为${label}，有文件没能清理`, description: left.join("\n") };
  return { warning: false, title: mode === "off" ? "已停止向 ssh 提供私钥" : spaced`已切换为${label}` };
}

// The delete question's text, naming the key file that goes and the export that stays.
export function deleteKeyText(keyFile: string | null, exported: boolean): string {
  const file = keyFile ? `，${shortSshPath(keyFile)} 会被删除` : "";
  const kept = exported ? "；手动导出到磁盘的文件不会删除" : "";
  return `私钥会移到回收站，之后可以恢复。删除后不再提供给 ssh${file}${kept}。`;
}

// The name an imported scanned key takes: its comment, else its file name.
export function scannedName(entry: { comment: string | null; file_name: string }): string {
  const comment = entry.comment?.trim() ?? "";
  return comment !== "" ? comment : entry.file_name;
}

// Whether a scanned file can be imported: readable and not yet in the vault.
export function scannedUsable(entry: { problem: string | null; imported_as: string | null }): boolean {
  return entry.problem === null && entry.imported_as === null;
}
