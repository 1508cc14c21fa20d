// The about page's texts made from the application info.
import type { AppInfo } from "../api/types";
import { versionLabel } from "./format";

const kOsNames: Record<string, string> = { macos: "macOS", windows: "Windows", linux: "Linux" };

// "{OS} · {arch}", with the operating systems' own spelling.
export function systemLabel(info: Pick<AppInfo, "os" | "arch">): string {
  return `${kOsNames[info.os] ?? info.os} · ${info.arch}`;
}

// The one line "复制版本信息" puts on the clipboard.
export function versionCopyText(info: AppInfo): string {
  return `Quivermarsh ${versionLabel(info)} · ${info.debug ? "开发构建" : "发布构建"} · ${systemLabel(info)}`;
}

// Whether a typed confirmation is the word asked for; spaces around it do not count.
export function confirmsWith(typed: string, word: string): boolean {
  return typed.trim() === word;
}
