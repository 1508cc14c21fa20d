import { describe, expect, it } from "vitest";
import type { Invite, SyncInfo } from "../../src/api/types";
import { diskUse, inviteChip, inviteUsed, switchToast, syncStatusLine } from "../../src/lib/sync";

const kNow = Date.UTC(2026, 11, 16, 12, 0, 0);
const kDay = 86_400_000;

function invite(part: Partial<Invite>): Invite {
  return { code: null, id: "i1", note: null, created_at: kNow - kDay, expires_at: kNow + 6 * kDay, used_by_email: null, used_at: null, ...part };
}

describe("invitation chips", () => {
  it.each([
    ["made seven days ago minus an hour", invite({ expires_at: kNow + 3_600_000 }), "amber", "1 天后过期"],
    ["with six days and a minute left", invite({ expires_at: kNow + 6 * kDay + 60_000 }), "amber", "7 天后过期"],
    ["expired unused", invite({ expires_at: kNow - 1 }), "gray", "已过期"],
    ["expiring this instant", invite({ expires_at: kNow }), "gray", "已过期"],
    ["used, even after expiry", invite({ expires_at: kNow - kDay, used_by_email: "b@x.test", used_at: kNow - 2 * kDay }), "green", "已被 b@x.test 使用"],
  ])("an invitation %s", (_what, inv, tone, text) => {
    expect(inviteChip(inv, kNow)).toEqual({ tone, text });
  });

  it("only an unused invitation can be withdrawn", () => {
    expect(inviteUsed(invite({}))).toBe(false);
    expect(inviteUsed(invite({ expires_at: kNow - 1 }))).toBe(false);
    expect(inviteUsed(invite({ used_at: kNow }))).toBe(true);
  });
});

describe("disk bar", () => {
  it.each([
    [1000, 15, 0.985, "red"],
    [1000, 20, 0.98, "amber"],
    [1000, 99, 0.901, "amber"],
    [1000, 100, 0.9, "teal"],
    [0, 0, 0, "teal"],
    [1000, 2000, 0, "teal"],
  ])("total %d with %d free uses %d (%s)", (total, free, used, tone) => {
    const use = diskUse(total, free);
    expect(use.used).toBeCloseTo(used, 6);
    expect(use.tone).toBe(tone);
  });
});

describe("status line", () => {
  const base: SyncInfo = {
    default_server: "https://sync.example",
    remote: { server_url: "https://sync.example", email: "a@x.test", device_id: "d", role: "admin", last_seen_revision: 17, last_sync_at: null },
    status: { phase: "idle", last_sync_at: null, message: null, last_conflicts: 0, realtime: false },
  };
  it.each([
    ["a message wins", { ...base, status: { ...base.status, message: "有 1 处冲突已自动处理", last_sync_at: kNow } }, "有 1 处冲突已自动处理"],
    ["the status's time", { ...base, status: { ...base.status, last_sync_at: kNow - 5 * 60_000 } }, "上次同步 5 分钟前 · 版本 17"],
    ["else the account's", { ...base, remote: { ...base.remote!, last_sync_at: kNow - 2 * 3_600_000 } }, "上次同步 2 小时前 · 版本 17"],
    ["nothing yet", base, "尚未完成首次同步"],
  ])("%s", (_what, info, line) => {
    expect(syncStatusLine(info, kNow)).toBe(line);
  });
});

describe("account switch toast", () => {
  const kBackup = "/home/u/.local/share/quivermarsh/backups/vault-1765886400000";
  it.each([
    ["merged", { imported: 3, skipped_files: 0 }, true, "已改用这个账号，并入 3 个条目", `原来的保险库已备份到 ${kBackup}`],
    [
      "merged with files left out",
      { imported: 2, skipped_files: 1 },
      true,
      "已改用这个账号，并入 2 个条目",
      `1 个文件的原文件不在本机，没有并入。原来的保险库已备份到 ${kBackup}`,
    ],
    ["left out", { imported: 0, skipped_files: 0 }, false, "已改用这个账号", `原来的保险库已备份到 ${kBackup}`],
  ])("after a switch %s", (_what, counts, merge, title, description) => {
    expect(switchToast({ ...counts, backup_dir: kBackup }, merge)).toEqual({ title, description });
  });
});
