import { describe, expect, it } from "vitest";
import type { ItemSummary, VaultStatus } from "../../src/api/types";
import { segmentedOptions, addTag } from "../../src/components/inputs";
import { computeCounts } from "../../src/lib/counts";
import { hashTone, providerBadge, routeForItem, trashTypeLabel, typeLabel } from "../../src/lib/items";
import { passwordStrength } from "../../src/lib/password";
import { toastPosition, windowKindOf } from "../../src/lib/windowKind";
import { itemListLoad } from "../../src/stores/itemList";
import { shortcutsOf } from "../../src/stores/shellStores";
import { waitsForBiometric } from "../../src/stores/vaultStatus";
import { routeForNavigate } from "../../src/views/shell/navigation";
import { repoHint } from "../../src/views/shell/OverviewPage";
import { paletteSecondLine } from "../../src/views/shell/SearchPalette";
import { syncLine } from "../../src/views/shell/StatusCard";
import { canUseBiometric, unlockHint } from "../../src/views/unlock/unlockHint";

describe("password strength", () => {
  it.each([
    ["empty", "", 0, ""],
    ["nine characters", "abcdefghi", 0, "太短"],
    ["ten characters, three classes", "Abcdefgh1x", 2, "还行"],
    ["ten lower-case letters", "abcdefghij", 1, "一般"],
    ["twelve characters", "abcdefghijkl", 2, "还行"],
    ["sixteen lower-case letters", "abcdefghijklmnop", 3, "强"],
    ["sixteen, three classes", "Abcdefghijklmno1", 4, "很强"],
    ["code points, not UTF-16 units", "😀😀😀😀😀😀😀😀😀😀", 1, "一般"],
  ])("%s", (_name, password, score, label) => {
    expect(passwordStrength(password)).toEqual({ score, label });
  });
});

describe("window kind", () => {
  it.each([
    ["#/panel", "panel", "top-center"],
    ["#/panel?tab=quota", "panel", "top-center"],
    ["#/confirm", "confirm", "bottom-center"],
    ["#/preview?id=abc", "preview", "bottom-center"],
    ["#/webapp", "webapp", "bottom-center"],
    ["#/main", "main", "bottom-center"],
    ["#/main/settings", "main", "bottom-center"],
    ["", "main", "bottom-center"],
  ])("%s", (hash, kind, position) => {
    expect(windowKindOf(hash)).toBe(kind);
    expect(toastPosition(windowKindOf(hash))).toBe(position);
  });
});

const baseStatus: VaultStatus = {
  initialized: true,
  unlocked: false,
  secret_key_on_device: true,
  biometric_supported: true,
  biometric_available: true,
  biometric_issue: null,
  biometric_enabled: true,
  biometric_pending: false,
  password_required: false,
};

describe("unlock hints and polling", () => {
  it.each([
    ["not enabled", { biometric_enabled: false }, null, false],
    ["password due", { password_required: true }, null, false],
    ["pending and available", { biometric_pending: true }, "用主密码解锁后，Windows Hello 解锁即完成启用", false],
    ["available", {}, null, true],
    ["not enrolled", { biometric_available: false, biometric_issue: "not_enrolled" }, "还没有录入指纹，请输入主密码", false],
    ["offline", { biometric_available: false, biometric_issue: "offline" }, "Windows Hello 暂时不可用（合盖或键盘未连接），请输入主密码", false],
    ["lockout", { biometric_available: false, biometric_issue: "lockout" }, "Windows Hello 已被锁定，请输入主密码", false],
    ["other issue", { biometric_available: false, biometric_issue: "strange" }, "Windows Hello 当前不可用，请输入主密码", false],
  ])("%s", (_name, patch, hint, usable) => {
    const s = { ...baseStatus, ...patch };
    expect(unlockHint(s)).toBe(hint);
    expect(canUseBiometric(s)).toBe(usable);
  });

  it.each([
    ["waiting for the sensor", { biometric_available: false }, true],
    ["available", {}, false],
    ["unlocked", { unlocked: true, biometric_available: false }, false],
    ["no vault", { initialized: false, biometric_available: false }, false],
    ["pending", { biometric_pending: true, biometric_available: false }, false],
    ["unsupported", { biometric_supported: false, biometric_available: false }, false],
  ])("polls: %s", (_name, patch, polls) => {
    expect(waitsForBiometric({ ...baseStatus, ...patch })).toBe(polls);
  });
});

function item(type: string, extra: Partial<ItemSummary> = {}): ItemSummary {
  return {
    id: Math.random().toString(36),
    type,
    title: "t",
    subtitle: "",
    provider: null,
    expires_at: null,
    tags: [],
    group_id: null,
    updated_at: 0,
    deleted: false,
    ...extra,
  };
}

describe("shell logic", () => {
  const now = new Date(2026, 5, 15, 12).getTime();

  it("counts items, visible repositories, expiring keys, trash and updates", () => {
    const counts = computeCounts({
      items: [
        item("api_key", { expires_at: "2026-05-01" }),
        item("api_key", { expires_at: "2027-01-01" }),
        item("git_repo"),
        item("git_repo"),
        item("note"),
      ],
      trash: [item("note")],
      repos: {
        repos: [
          { id: "a", local_path: "/x", hidden: false, status: { behind: 2 } },
          { id: "b", local_path: null, hidden: true, status: { behind: 5 } },
          { id: "c", local_path: null, hidden: false, status: null },
        ],
      },
      update: { available: { version: "2", date: null }, disabled: null } as never,
      webApps: 3,
      now,
    });
    expect(counts).toEqual({
      byType: { api_key: 2, git_repo: 2, note: 1 },
      expiring: 1,
      repoUpdates: 1,
      reposUncloned: 1,
      trash: 1,
      appUpdate: true,
      webApps: 3,
    });
  });

  it("has no update dot while updates are disabled", () => {
    const counts = computeCounts({
      items: [],
      trash: [],
      repos: null,
      update: { available: { version: "2", date: null }, disabled: "便携版" } as never,
      webApps: 0,
    });
    expect(counts.appUpdate).toBe(false);
  });

  it.each([
    [{ repoUpdates: 2, reposUncloned: 1, byType: { git_repo: 3 } }, "2 个有更新"],
    [{ repoUpdates: 0, reposUncloned: 1, byType: { git_repo: 3 } }, "1 个本机未 clone"],
    [{ repoUpdates: 0, reposUncloned: 0, byType: { git_repo: 3 } }, "本机都已 clone"],
    [{ repoUpdates: 0, reposUncloned: 0, byType: {} }, "从 GitHub 等导入"],
  ])("repository hint %#", (counts, hint) => {
    expect(repoHint(counts as never)).toBe(hint);
  });

  it.each([
    ["settings", { page: "settings" }],
    ["about", { page: "about" }],
    ["webapps", { page: "webapps" }],
    ["update", null],
    ["trash", null],
    [null, null],
  ])("navigate %s", (payload, route) => {
    expect(routeForNavigate(payload)).toEqual(route);
  });

  it.each([
    ["api_key", { page: "items", type: "api_key" }],
    ["note", { page: "items", type: "note" }],
    ["git_repo", { page: "repos" }],
    ["ssh_key", { page: "ssh" }],
    ["file", { page: "files" }],
    ["ai_subscription", { page: "quota" }],
    ["gpg_key", null],
    ["group", null],
  ])("opening %s", (type, route) => {
    expect(routeForItem({ type })).toEqual(route);
  });

  it.each([
    ["api_key", "API Key", "API Key"],
    ["ssh_key", "私钥", "私钥"],
    ["repo_secret", "repo_secret", "密档（停止跟踪）"],
    ["group", "group", "分组"],
    ["gpg_key", "gpg_key", "gpg_key"],
  ])("type labels of %s", (type, palette, trash) => {
    expect(typeLabel(type)).toBe(palette);
    expect(trashTypeLabel(type)).toBe(trash);
  });

  it.each([
    ["provider label initial and tone", "openai", "x", { letter: "O", tone: "green" }],
    ["unknown provider uses its id", "acme", "x", { letter: "A", tone: hashTone("acme") }],
    ["no provider falls back to the title", null, "deepseek", { letter: "D", tone: "blue" }],
    ["nothing at all", null, "", { letter: "?", tone: hashTone("") }],
  ])("badge: %s", (_name, provider, fallback, badge) => {
    expect(providerBadge(provider, fallback)).toEqual(badge);
  });

  it("hashes like an unsigned 32-bit multiply by 31", () => {
    // "ab" = 97 * 31 + 98 = 3105, 3105 % 6 = 3 → violet; a long text wraps without going negative.
    expect(hashTone("ab")).toBe("violet");
    expect(["brand", "green", "blue", "violet", "amber", "teal"]).toContain(hashTone("x".repeat(200)));
  });

  it.each([
    ["file with tags", item("file", { tags: ["a", "b"], file: { category: "photo", size: 2048 } as never }), "照片 · 2.0 KB · #a · #b"],
    ["subtitle wins", item("api_key", { subtitle: "sk-••••1234", tags: ["x"] }), "sk-••••1234"],
    ["tags without subtitle", item("note", { tags: ["w", "p"] }), "#w #p"],
  ])("palette line: %s", (_name, it_, line) => {
    expect(paletteSecondLine(it_)).toBe(line);
  });

  it.each([
    ["no info", null, { dot: "gray", text: "仅本机 · 点此开启同步" }],
    ["not connected", { remote: null, status: { phase: "off" } }, { dot: "gray", text: "仅本机 · 点此开启同步" }],
    ["idle with time", { remote: { last_sync_at: null }, status: { phase: "idle", last_sync_at: now - 120_000 } }, { dot: "green", text: "已同步 · 2 分钟前" }],
    ["idle, account time", { remote: { last_sync_at: now - 60 * 60_000 }, status: { phase: "idle", last_sync_at: null } }, { dot: "green", text: "已同步 · 1 小时前" }],
    ["idle, never", { remote: { last_sync_at: null }, status: { phase: "idle", last_sync_at: null } }, { dot: "green", text: "已同步" }],
    ["syncing", { remote: {}, status: { phase: "syncing" } }, { dot: "brand pulse", text: "同步中" }],
    ["offline", { remote: {}, status: { phase: "offline" } }, { dot: "amber", text: "服务器不可达" }],
    ["error", { remote: {}, status: { phase: "error" } }, { dot: "red", text: "需要处理" }],
  ])("sync line: %s", (_name, info, line) => {
    expect(syncLine(info as never, now)).toEqual(line);
  });

  it("falls back to the default shortcuts only while nothing is loaded", () => {
    expect(shortcutsOf(null)).toEqual({ panel: "CommandOrControl+Shift+Space", lock: "CommandOrControl+Shift+L" });
    expect(
      shortcutsOf({ panel: { accel: "Alt+P", default: "", error: null }, lock: { accel: "", default: "", error: null } }),
    ).toEqual({ panel: "Alt+P", lock: "" });
  });
});

describe("item list queries", () => {
  it.each([
    ["disabled", { enabled: false, trash: true }, null],
    ["trash", { trash: true, query: "x" }, "list_trash"],
    ["blank query lists", { query: "  ", type: "note" }, "list_items"],
    ["query searches", { query: "ab" }, "search_items"],
  ])("%s", (_name, q, cmd) => {
    const load = itemListLoad(q);
    if (cmd === null) expect(load).toBeNull();
    else expect(load).toBeTypeOf("function");
  });
});

describe("inputs", () => {
  it.each([
    [[5, 15, 30], 15, [5, 15, 30]],
    [[5, 15, 30], 240, [5, 15, 30, 240]],
    [[5, 15, 30], 10, [5, 10, 15, 30]],
  ])("segmented options %#", (options, current, expected) => {
    expect(segmentedOptions(options, current)).toEqual(expected);
  });

  it.each([
    [["a"], " #b ", ["a", "b"]],
    [["a"], "a", ["a"]],
    [["a"], "  ", ["a"]],
    [[], "#", []],
  ])("addTag %#", (tags, text, expected) => {
    expect(addTag(tags, text)).toEqual(expected);
  });
});
