// What the sync page and the sidebar show of the sync state, the devices, the invitations and the
// server's disk, without React.
import type { Invite, SwitchResult, SyncInfo, SyncStatus } from "../api/types";
import { relativeTime, type Tone } from "./format";

export const kPhaseLabels: Record<SyncStatus["phase"], string> = {
  off: "未连接",
  idle: "已同步",
  syncing: "同步中",
  offline: "服务器不可达",
  error: "需要处理",
};

export const kPhaseTones: Record<SyncStatus["phase"], Tone> = {
  off: "gray",
  idle: "green",
  syncing: "brand",
  offline: "amber",
  error: "red",
};

// The line under the phase: the status's message, else the last sync with the revision, else
// that no sync has finished yet.
export function syncStatusLine(info: SyncInfo, now: number = Date.now()): string {
  if (info.status.message) return info.status.message;
  const last = info.status.last_sync_at ?? info.remote?.last_sync_at ?? null;
  if (last != null) return `上次同步 ${relativeTime(last, now)} · 版本 ${info.remote?.last_seen_revision ?? 0}`;
  return "尚未完成首次同步";
}

export interface InviteChip {
  tone: Tone;
  text: string;
}

// Used, expired or the whole days left, rounded up.
export function inviteChip(invite: Invite, now: number = Date.now()): InviteChip {
  if (invite.used_by_email != null || invite.used_at != null)
    return { tone: "green", text: `已被 ${invite.used_by_email ?? "—"} 使用` };
  if (invite.expires_at <= now) return { tone: "gray", text: "已过期" };
  return { tone: "amber", text: `${Math.ceil((invite.expires_at - now) / 86_400_000)} 天后过期` };
}

export function inviteUsed(invite: Invite): boolean {
  return invite.used_by_email != null || invite.used_at != null;
}

// The used share of the server's disk (0 when its size is unknown) and the tone of the bar:
// red below 2 % free, amber below 10 %, else teal.
export function diskUse(total: number, free: number): { used: number; tone: Tone } {
  if (!(total > 0)) return { used: 0, tone: "teal" };
  const freeShare = Math.min(Math.max(free / total, 0), 1);
  const tone: Tone = freeShare < 0.02 ? "red" : freeShare < 0.1 ? "amber" : "teal";
  return { used: 1 - freeShare, tone };
}

// The device's platform as its icon groups it.
export function platformKind(platform: string): "mac" | "windows" | "other" {
  const p = platform.toLowerCase();
  if (p === "macos" || p === "darwin" || p === "mac") return "mac";
  if (p === "windows") return "windows";
  return "other";
}

// The toast after an account switch: what was merged, the files left out, and where the old
// vault went.
export function switchToast(result: SwitchResult, merge: boolean): { title: string; description: string } {
  const title = merge ? `已改用这个账号，并入 ${result.imported} 个条目` : "已改用这个账号";
  const skipped = result.skipped_files > 0 ? `${result.skipped_files} 个文件的原文件不在本机，没有并入。` : "";
  return { title, description: `${skipped}原来的保险库已备份到 ${result.backup_dir}` };
}
