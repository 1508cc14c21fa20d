import { describe, expect, it } from "vitest";
import { segmentedOptions } from "../../src/components/inputs";
import { confirmsWith, systemLabel, versionCopyText } from "../../src/lib/about";
import {
  cacheBarShares, changedPatterns, kChoices, newPasswordError, recorderStep, splitPatterns,
} from "../../src/lib/settings";

const press = (code: string, mods: { ctrl?: boolean; alt?: boolean; shift?: boolean; meta?: boolean } = {}) => ({
  code,
  ctrlKey: mods.ctrl ?? false,
  altKey: mods.alt ?? false,
  shiftKey: mods.shift ?? false,
  metaKey: mods.meta ?? false,
});

describe("segmentedOptions", () => {
  it.each([
    ["a listed value keeps the list", [1, 5, 15, 30, 60], 15, [1, 5, 15, 30, 60]],
    ["a larger stored value comes last", [1, 5, 15, 30, 60], 240, [1, 5, 15, 30, 60, 240]],
    ["a value between two options sits between them", [15, 30, 60, 120], 45, [15, 30, 45, 60, 120]],
    ["a smaller value comes first", [2, 4, 8], 1, [1, 2, 4, 8]],
  ])("%s", (_name, options, current, expected) => {
    expect(segmentedOptions(options, current)).toEqual(expected);
  });
});

describe("choice labels", () => {
  it.each([
    ["off for a zero renewal reminder", kChoices.quota_renew_days.label(0), "关闭"],
    ["days otherwise", kChoices.quota_renew_days.label(3), null],
    ["gigabytes from 1024 MB", kChoices.file_cache_mb.label(5120), "5 GB"],
    ["megabytes below", kChoices.file_cache_mb.label(512), null],
  ])("%s", (_name, shown, expected) => {
    expect(shown).toBe(expected);
  });
});

describe("splitPatterns", () => {
  it.each([
    ["commas of both widths and line breaks, trimmed", " .env ，*.pem,\n config/master.key ", [".env", "*.pem", "config/master.key"]],
    ["empty parts dropped", ",, .env,\r\n\r\n", [".env"]],
    ["nothing typed", "   ", []],
    ["spaces inside a pattern stay", "my secrets.txt", ["my secrets.txt"]],
  ])("%s", (_name, text, expected) => {
    expect(splitPatterns(text)).toEqual(expected);
  });

  it.each([
    ["the stored list as shown saves nothing", ".env, *.pem", [".env", "*.pem"], null],
    ["other spacing of the same list saves nothing", ".env,*.pem", [".env", "*.pem"], null],
    ["a new order saves", "*.pem, .env", [".env", "*.pem"], ["*.pem", ".env"]],
    ["an emptied input saves the empty list", "", [".env"], []],
  ])("%s", (_name, text, stored, expected) => {
    expect(changedPatterns(text, stored)).toEqual(expected);
  });
});

describe("newPasswordError", () => {
  it.each([
    ["nine characters", "ninechars", "ninechars", "新主密码至少 10 个字符"],
    ["ten code points of wide characters", "密码密码密码密码密码", "密码密码密码密码密码", null],
    ["five emoji are five code points", "🔑🔑🔑🔑🔑", "🔑🔑🔑🔑🔑", "新主密码至少 10 个字符"],
    ["a different repetition", "long enough 1", "long enough 2", "两次输入的新主密码不一致"],
    ["a good one", "long enough 1", "long enough 1", null],
  ])("%s", (_name, password, repeated, expected) => {
    expect(newPasswordError(password, repeated)).toBe(expected);
  });
});

describe("recorderStep", () => {
  it.each([
    ["a modifier alone waits and shows what is held", press("ControlLeft", { ctrl: true }), { kind: "wait", shown: "Ctrl+…" }],
    ["Shift as it goes down", press("ShiftLeft", { shift: true }), { kind: "wait", shown: "Shift+…" }],
    ["a lock key holds nothing", press("CapsLock"), { kind: "wait", shown: "请按组合键…" }],
    ["Escape alone cancels", press("Escape"), { kind: "cancel" }],
    ["Ctrl+Escape is a combination", press("Escape", { ctrl: true }), { kind: "record", accel: "CommandOrControl+Escape" }],
    ["Pause yields no key", press("Pause", { ctrl: true }), { kind: "unusable" }],
    ["letters by their key", press("KeyP", { ctrl: true, alt: true }), { kind: "record", accel: "CommandOrControl+Alt+P" }],
    ["a key without modifiers is left to the back end", press("F13"), { kind: "record", accel: "F13" }],
  ])("%s", (_name, event, expected) => {
    expect(recorderStep(event)).toEqual(expected);
  });
});

describe("about texts", () => {
  const info = {
    version: "0.5.0",
    commit: "abc1234",
    debug: true,
    os: "linux",
    arch: "x86_64",
    data_dir: "/d",
    log_dir: null,
    isolated: false,
    server: "https://sync.example",
  };
  it.each([
    ["Linux", "linux", "Linux · x86_64"],
    ["macOS", "macos", "macOS · x86_64"],
    ["others as given", "freebsd", "freebsd · x86_64"],
  ])("system of %s", (_name, os, expected) => {
    expect(systemLabel({ os, arch: "x86_64" })).toBe(expected);
  });
  it.each([
    ["a debug build with its commit", info, "Quivermarsh 0.5.0 (abc1234) · 开发构建 · Linux · x86_64"],
    ["a release without commit", { ...info, debug: false, commit: null }, "Quivermarsh 0.5.0 · 发布构建 · Linux · x86_64"],
  ])("version line of %s", (_name, i, expected) => {
    expect(versionCopyText(i)).toBe(expected);
  });
  it.each([
    ["the word", "清除", true],
    ["with spaces around", "  清除 ", true],
    ["with more after", "清除吧", false],
    ["part of it", "清", false],
  ])("confirmation %s", (_name, typed, expected) => {
    expect(confirmsWith(typed, "清除")).toBe(expected);
  });
});

describe("file cache bar", () => {
  const MiB = 1_048_576;
  it.each([
    ["against the back end's limit", [256 * MiB, 128 * MiB, 64 * MiB, 1024 * MiB], 512, { limit: 1024 * MiB, cached: 25, pending: 12.5, derived: 6.25 }],
    ["the setting's limit before the back end names one", [256 * MiB, 0, 0, 0], 512, { limit: 512 * MiB, cached: 50, pending: 0, derived: 0 }],
    ["each part at most the whole bar", [3000 * MiB, 2000 * MiB, 10, 1024 * MiB], 1024, { limit: 1024 * MiB, cached: 100, pending: 100, derived: (10 / (1024 * MiB)) * 100 }],
    ["no limit at all", [5, 5, 5, 0], 0, { limit: 0, cached: 0, pending: 0, derived: 0 }],
  ] as const)("%s", (_name, [cached, pending, derived, limit], cacheMb, shares) =>
    expect(
      cacheBarShares({ cached_bytes: cached, pending_bytes: pending, derived_bytes: derived, limit_bytes: limit }, cacheMb),
    ).toEqual(shares),
  );
});
