// Text forms shared by every view: relative times, expiry badges, shortcut labels and sizes.

const kMinute = 60_000;

// When the clipboard is cleared after a copy, by the clipboard_clear_secs setting; while the
// setting is not known, no delay is stated rather than one the user may not have set.
export function clipboardClearsText(secs: number | null | undefined): string {
  return secs != null ? `剪贴板 ${secs} 秒后清空` : "剪贴板稍后清空";
}

// "刚刚", "{n} 分钟前", "{n} 小时前", "{n} 天前", else the local date.
export function relativeTime(time: number, now: number = Date.now()): string {
  const minutes = Math.round((now - time) / kMinute);
  if (minutes < 1) return "刚刚";
  if (minutes < 60) return `${minutes} 分钟前`;
  const hours = Math.round(minutes / 60);
  if (hours < 24) return `${hours} 小时前`;
  const days = Math.round(hours / 24);
  if (days < 30) return `${days} 天前`;
  return new Date(time).toLocaleDateString("zh-CN");
}

export type Tone = "gray" | "brand" | "red" | "amber" | "green" | "blue" | "violet" | "teal";

// Reads a year-month-day calendar date; anything else (also an impossible day) is none.
export function parseCalendarDate(text: string): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text.trim());
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const date = new Date(y, mo - 1, d);
  if (date.getFullYear() !== y || date.getMonth() !== mo - 1 || date.getDate() !== d) return null;
  return date;
}

// Calendar days from today to the date: 0 for today, negative once it has passed.
export function daysUntil(text: string | null | undefined, now: number = Date.now()): number | null {
  if (!text) return null;
  const date = parseCalendarDate(text);
  if (!date) return null;
  const today = new Date(now);
  const start = new Date(today.getFullYear(), today.getMonth(), today.getDate());
  return Math.round((date.getTime() - start.getTime()) / 86_400_000);
}

export interface Expiry {
  tone: Tone;
  text: string;
}

export function expiryOf(text: string | null | undefined, now: number = Date.now()): Expiry | null {
  const days = daysUntil(text, now);
  if (days === null) return null;
  if (days < 0) return { tone: "red", text: "已过期" };
  if (days === 0) return { tone: "amber", text: "今天过期" };
  if (days <= 7) return { tone: "amber", text: `${days} 天后过期` };
  return { tone: "gray", text: `${text!.trim()} 过期` };
}

// Whether the key's validity (through the end of its day) ends within seven days from now;
// keys that already expired count too.
export function expiresWithinWeek(text: string | null | undefined, now: number = Date.now()): boolean {
  if (!text) return false;
  const date = parseCalendarDate(text);
  if (!date) return false;
  const endOfDay = new Date(date.getFullYear(), date.getMonth(), date.getDate() + 1).getTime() - 1;
  return endOfDay < now + 604_800_000;
}

const kKeyNames: Record<string, string> = {
  CommandOrControl: "Ctrl",
  CmdOrCtrl: "Ctrl",
  Control: "Ctrl",
  Super: "Super",
  ArrowUp: "↑",
  ArrowDown: "↓",
  ArrowLeft: "←",
  ArrowRight: "→",
  Minus: "-",
  Equal: "=",
  BracketLeft: "[",
  BracketRight: "]",
  Backslash: "\\",
  Semicolon: ";",
  Quote: "'",
  Comma: ",",
  Period: ".",
  Slash: "/",
  Backquote: "`",
  Escape: "Esc",
  PageUp: "PgUp",
  PageDown: "PgDn",
  Delete: "Del",
  Insert: "Ins",
};

export function shortcutLabel(accel: string): string {
  if (!accel) return "";
  return accel
    .split("+")
    .map((part) => {
      if (part in kKeyNames) return kKeyNames[part];
      if (part.startsWith("Numpad")) return "Num " + part.slice("Numpad".length);
      return part;
    })
    .join("+");
}

// A view's own Ctrl shortcut, such as Ctrl+K.
export function ctrlShortcut(key: string): string {
  return shortcutLabel("CommandOrControl+" + key);
}

// "锁定（Ctrl+Shift+L）", or the label alone without a shortcut.
export function labelWithShortcut(label: string, shortcut: string | null | undefined): string {
  return shortcut ? `${label}（${shortcut}）` : label;
}

const kModifierCodes = new Set([
  "ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight", "AltLeft", "AltRight",
  "MetaLeft", "MetaRight", "OSLeft", "OSRight", "CapsLock", "Fn", "FnLock",
]);

const kNamedCodes = new Set([
  "Space", "Enter", "Tab", "Backspace", "Delete", "Insert", "Home", "End", "PageUp", "PageDown",
  "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Escape", "Minus", "Equal", "BracketLeft",
  "BracketRight", "Backslash", "Semicolon", "Quote", "Comma", "Period", "Slash", "Backquote",
  "NumpadAdd", "NumpadSubtract", "NumpadMultiply", "NumpadDivide", "NumpadDecimal", "NumpadEnter",
]);

export interface KeyCombo {
  modifiers: string[];
  modifierOnly: boolean;
  key: string | null;
}

// The accelerator parts of a key press, for the shortcut recorder.
export function keyComboFromEvent(e: {
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
  code: string;
}): KeyCombo {
  const modifiers: string[] = [];
  if (e.ctrlKey) modifiers.push("CommandOrControl");
  if (e.altKey) modifiers.push("Alt");
  if (e.shiftKey) modifiers.push("Shift");
  if (e.metaKey) modifiers.push("Super");
  if (kModifierCodes.has(e.code)) return { modifiers, modifierOnly: true, key: null };
  let key: string | null = null;
  const letter = /^Key([A-Z])$/.exec(e.code);
  const digit = /^Digit([0-9])$/.exec(e.code);
  if (letter) key = letter[1];
  else if (digit) key = digit[1];
  else if (/^F([1-9]|1[0-9]|2[0-4])$/.test(e.code) || /^Numpad[0-9]$/.test(e.code)) key = e.code;
  else if (kNamedCodes.has(e.code)) key = e.code;
  return { modifiers, modifierOnly: false, key };
}

export function versionLabel(info: { version: string; commit?: string | null }): string {
  return info.commit ? `${info.version} (${info.commit})` : info.version;
}

const kUnits = ["KB", "MB", "GB", "TB"];

export function formatSize(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return "0 B";
  if (bytes < 1024) return `${bytes} B`;
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < kUnits.length - 1) {
    value /= 1024;
    unit++;
  }
  const text = value >= 100 ? String(Math.round(value)) : value.toFixed(1);
  return `${text} ${kUnits[unit]}`;
}

// The page header's date: zh-CN long date with the short weekday.
export function longDate(now: number = Date.now()): string {
  return new Date(now).toLocaleDateString("zh-CN", {
    year: "numeric",
    month: "long",
    day: "numeric",
    weekday: "short",
  });
}

// The server address as the overview names it.
export function serverHost(url: string): string {
  return url.replace(/^https?:\/\//, "");
}
