// What the web-app views show of an app: its number shortcut, host and path, and its icon.
import { shortcutLabel } from "./format";

// The quick panel opens the first five apps with CommandOrControl+5 … +9.
export function webAppShortcutKey(index: number): string | null {
  return index >= 0 && index < 5 ? shortcutLabel(`CommandOrControl+${index + 5}`) : null;
}

function parsed(url: string): URL | null {
  try {
    return new URL(url);
  } catch {
    return null;
  }
}

// The host with its port; a text that is no address loses its scheme and its path.
export function webAppHost(url: string): string {
  const u = parsed(url);
  if (u) return u.host;
  const rest = url.replace(/^https?:\/\//i, "");
  const slash = rest.indexOf("/");
  return slash < 0 ? rest : rest.slice(0, slash);
}

// The path (nothing for "/"), query and fragment; nothing for a text that is no address.
export function webAppPath(url: string): string {
  const u = parsed(url);
  if (!u) return "";
  return (u.pathname === "/" ? "" : u.pathname) + u.search + u.hash;
}

export const kWebAppTones = ["brand", "green", "blue", "violet", "amber", "teal"] as const;
export type WebAppTone = (typeof kWebAppTones)[number];

// The icon's tone, by a hash of the address: hash × 31 + code unit, as unsigned 32 bits.
export function webAppTone(url: string): WebAppTone {
  let hash = 0;
  for (let i = 0; i < url.length; i++) hash = (Math.imul(hash, 31) + url.charCodeAt(i)) >>> 0;
  return kWebAppTones[hash % kWebAppTones.length];
}

// The icon's letter: the first character of the name, else of the host, else "?".
export function webAppInitial(app: { name: string; url: string }): string {
  const first = (text: string) => Array.from(text.trim())[0];
  return (first(app.name) ?? first(webAppHost(app.url)) ?? "?").toUpperCase();
}

// The editor's quick picks.
export const kWebAppQuickPicks = [
  { name: "GitHub", url: "https://github.com/" },
  { name: "GitLab", url: "https://gitlab.com/" },
  { name: "Notion", url: "https://www.notion.so/" },
  { name: "Linear", url: "https://linear.app/" },
] as const;
