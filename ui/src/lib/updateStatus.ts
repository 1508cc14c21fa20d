// The settings page's line on the updater: what it is doing or last found, and the tone it is
// shown in. The first case that applies wins.
import type { UpdateStatus } from "../api/types";
import { relativeTime } from "./format";

export interface UpdateLine {
  text: string;
  tone: "blue" | "red" | null;
}

export function updateStatusLine(s: UpdateStatus, now: number = Date.now()): UpdateLine {
  if (s.disabled) return { text: s.disabled, tone: null };
  const version = s.available?.version;
  if (s.phase === "checking") return { text: "正在检查更新…", tone: null };
  if (s.phase === "downloading" && version) return { text: `正在下载 v${version}`, tone: "blue" };
  if (s.phase === "installing" && version) return { text: `正在安装 v${version}`, tone: "blue" };
  if (version) return { text: `有新版本 v${version}`, tone: "blue" };
  if (s.error) return { text: `检查更新失败：${s.error}`, tone: "red" };
  if (s.checked_at != null) return { text: `已是最新版本 · ${relativeTime(s.checked_at, now)}检查过`, tone: null };
  return { text: "还没有检查过更新", tone: null };
}

// Whether a newer release is offered: the sidebar's and the about link's blue dot.
export function updateOffered(s: UpdateStatus | null): boolean {
  return !!s?.available && !s.disabled;
}
