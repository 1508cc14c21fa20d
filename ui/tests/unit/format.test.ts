import { describe, expect, it } from "vitest";
import {
  expiryOf,
  expiresWithinWeek,
  formatSize,
  keyComboFromEvent,
  labelWithShortcut,
  relativeTime,
  shortcutLabel,
  versionLabel,
} from "../../src/lib/format";

const now = new Date(2026, 5, 15, 12, 0, 0).getTime();
const minute = 60_000;

describe("relativeTime", () => {
  it.each([
    ["under half a minute", now - 20_000, "刚刚"],
    ["rounds to one minute", now - 40_000, "1 分钟前"],
    ["59 minutes", now - 59 * minute, "59 分钟前"],
    ["59.6 minutes rounds up to an hour", now - 59.6 * minute, "1 小时前"],
    ["23 hours", now - 23 * 60 * minute, "23 小时前"],
    ["29.4 days", now - 29.4 * 24 * 60 * minute, "29 天前"],
    ["30 days gives the date", now - 30 * 24 * 60 * minute, new Date(now - 30 * 24 * 60 * minute).toLocaleDateString("zh-CN")],
  ])("%s", (_name, time, expected) => {
    expect(relativeTime(time, now)).toBe(expected);
  });
});

describe("expiryOf", () => {
  it.each([
    ["today", "2026-06-15", { tone: "amber", text: "今天过期" }],
    ["yesterday", "2026-06-14", { tone: "red", text: "已过期" }],
    ["in seven days", "2026-06-22", { tone: "amber", text: "7 天后过期" }],
    ["in eight days", "2026-06-23", { tone: "gray", text: "2026-06-23 过期" }],
    ["empty", "", null],
    ["not a date", "soon", null],
    ["impossible day", "2026-02-30", null],
  ])("%s", (_name, date, expected) => {
    expect(expiryOf(date, now)).toEqual(expected);
  });

  it.each([
    ["expired last month counts", "2026-05-10", true],
    ["end of the seventh day counts", "2026-06-21", true],
    ["eight days ahead does not", "2026-06-23", false],
    ["no date", null, false],
  ])("within a week: %s", (_name, date, expected) => {
    expect(expiresWithinWeek(date, now)).toBe(expected);
  });
});

describe("shortcutLabel", () => {
  it.each([
    ["CommandOrControl+Shift+Space", "Ctrl+Shift+Space"],
    ["Alt+Numpad1", "Alt+Num 1"],
    ["Super+ArrowUp", "Super+↑"],
    ["CmdOrCtrl+Escape", "Ctrl+Esc"],
    ["Control+PageDown", "Ctrl+PgDn"],
    ["", ""],
  ])("%s", (accel, expected) => {
    expect(shortcutLabel(accel)).toBe(expected);
  });

  it("adds the shortcut in full-width parentheses only when there is one", () => {
    expect(labelWithShortcut("锁定", "Ctrl+Shift+L")).toBe("锁定（Ctrl+Shift+L）");
    expect(labelWithShortcut("锁定", "")).toBe("锁定");
  });
});

describe("keyComboFromEvent", () => {
  const press = (code: string, mods: Partial<Record<"ctrlKey" | "altKey" | "shiftKey" | "metaKey", boolean>> = {}) =>
    keyComboFromEvent({ ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, code, ...mods });
  it.each([
    ["letter with Ctrl and Shift", press("KeyK", { ctrlKey: true, shiftKey: true }), ["CommandOrControl", "Shift"], "K", false],
    ["digit", press("Digit7", { altKey: true }), ["Alt"], "7", false],
    ["function key", press("F12"), [], "F12", false],
    ["numpad digit", press("Numpad4"), [], "Numpad4", false],
    ["named key", press("BracketLeft", { metaKey: true }), ["Super"], "BracketLeft", false],
    ["modifier alone", press("ShiftLeft", { shiftKey: true }), ["Shift"], null, true],
    ["unusable key", press("IntlBackslash"), [], null, false],
  ])("%s", (_name, combo, modifiers, key, modifierOnly) => {
    expect(combo).toEqual({ modifiers, key, modifierOnly });
  });
});

describe("sizes and versions", () => {
  it.each([
    [0, "0 B"],
    [-5, "0 B"],
    [Number.NaN, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [150 * 1024, "150 KB"],
    [5 * 1024 ** 3, "5.0 GB"],
    [2048 * 1024 ** 4, "2048 TB"],
  ])("formatSize(%s)", (bytes, expected) => {
    expect(formatSize(bytes)).toBe(expected);
  });

  it("names the commit only when the build has one", () => {
    expect(versionLabel({ version: "1.2.0", commit: "abc123" })).toBe("1.2.0 (abc123)");
    expect(versionLabel({ version: "1.2.0", commit: null })).toBe("1.2.0");
  });
});
