import { describe, expect, it } from "vitest";
import type { SecretCandidate, SecretFileRecord, SecretFileState } from "../../src/api/types";
import {
  canCompare, countsByRepo, manualCandidate, manualPath, needsAttention, preselected, scopeLabel,
  secretAction, secretSize, secretStateLabel, selectable,
} from "../../src/lib/secrets";

const file: SecretFileRecord = {
  id: "f", repo_id: "r", path: ".env", scope: "all", mine: false, owner_name: null, edited_on: null,
  notes: null, size: 10, updated_at: 0, conflict: null, state: null, checked_at: null,
};
const inState = (state: SecretFileState | null, more: Partial<SecretFileRecord> = {}) => ({ ...file, ...more, state });

describe("secret file labels", () => {
  it.each([
    [null, true, "gray", "检查中"],
    [{ kind: "in_sync" }, true, "green", "已同步"],
    [{ kind: "local_changed" }, true, "amber", "待保存"],
    [{ kind: "local_changed" }, false, "amber", "本机有改动"],
    [{ kind: "vault_changed" }, true, "blue", "待写入"],
    [{ kind: "vault_changed" }, false, "blue", "保险库有新版本"],
    [{ kind: "conflict" }, true, "red", "本机与保险库冲突"],
    [{ kind: "vault_conflict" }, true, "red", "两台电脑的修改冲突"],
    [{ kind: "local_deleted" }, true, "amber", "本机已删除"],
    [{ kind: "not_cloned" }, true, "gray", "本机没有仓库"],
    [{ kind: "other_device" }, true, "gray", "其他电脑 的本机密档"],
    [{ kind: "blocked", reason: "x" }, true, "red", "无法同步"],
  ] as const)("state %o with auto %s", (state, auto, tone, text) => {
    expect(secretStateLabel(inState(state), auto)).toEqual({ tone, text });
  });

  it("names the owning device of another device's file", () => {
    const theirs = inState({ kind: "other_device" }, { scope: "device", owner_name: "laptop" });
    expect(secretStateLabel(theirs, true).text).toBe("laptop 的本机密档");
    expect(scopeLabel(theirs)).toBe("本机 · laptop");
    expect(scopeLabel({ ...theirs, owner_name: null })).toBe("本机 · 其他电脑");
    expect(scopeLabel({ ...theirs, mine: true })).toBe("本机");
    expect(scopeLabel(file)).toBe("多机");
  });

  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [10_239, "10.0 KB"],
    [20_480, "20 KB"],
    [262_144, "256 KB"],
  ])("size %d reads %s", (bytes, text) => {
    expect(secretSize(bytes)).toBe(text);
  });
});

describe("secret file actions", () => {
  it.each([
    [null, true, null],
    [{ kind: "in_sync" }, false, null],
    [{ kind: "conflict" }, true, "diff 处理冲突"],
    [{ kind: "vault_conflict" }, false, "diff 处理冲突"],
    [{ kind: "local_changed" }, true, null],
    [{ kind: "local_changed" }, false, "resolve 保存到保险库 disk"],
    [{ kind: "vault_changed" }, true, null],
    [{ kind: "vault_changed" }, false, "resolve 写入本机 vault"],
    [{ kind: "local_deleted" }, true, "resolve 还原到本机 vault"],
    [{ kind: "other_device" }, true, "claim 认领到本机"],
    [{ kind: "not_cloned" }, true, null],
    [{ kind: "blocked", reason: "路径 .env 没有被 git 忽略" }, true, "exclude 加进本机排除"],
    [{ kind: "blocked", reason: "文件超过 256 KB" }, true, null],
  ] as const)("state %o with auto %s", (state, auto, expected) => {
    const action = secretAction(inState(state), auto);
    const shown = action && [action.kind, action.label, "choice" in action ? action.choice : null].filter(Boolean).join(" ");
    expect(shown).toBe(expected);
  });

  it("offers the comparison only where versions may differ", () => {
    const kinds = ["in_sync", "local_changed", "vault_changed", "conflict", "vault_conflict", "local_deleted",
      "not_cloned", "other_device", "blocked"] as const;
    expect(kinds.filter((kind) => canCompare(inState({ kind })))).toEqual(
      ["local_changed", "vault_changed", "conflict", "vault_conflict"]);
    expect(kinds.filter((kind) => needsAttention(inState({ kind })))).toEqual(
      ["conflict", "vault_conflict", "local_deleted", "blocked"]);
    expect(needsAttention(inState(null))).toBe(false);
  });

  it("counts each repository's files and those waiting for the user", () => {
    const files = [
      inState({ kind: "in_sync" }, { repo_id: "a" }),
      inState({ kind: "conflict" }, { repo_id: "a" }),
      inState(null, { repo_id: "b" }),
    ];
    expect(Object.fromEntries(countsByRepo(files))).toEqual({
      a: { total: 2, attention: 1 },
      b: { total: 1, attention: 0 },
    });
  });
});

describe("secret candidates", () => {
  it.each([
    ["  .\\config\\secrets.yml ", "config/secrets.yml"],
    ["./.env", ".env"],
    ["/certs/dev.pem", "certs/dev.pem"],
    ["a\\b/.env.local", "a/b/.env.local"],
    ["   ", null],
    ["./", null],
  ])("typed path %j is %j", (typed, path) => {
    expect(manualPath(typed)).toBe(path);
  });

  it.each([
    [".env.local", "device"],
    ["config/local.yml", "device"],
    ["local/.env", "all"],
    [".env.locale", "all"],
    [".env", "all"],
  ])("a typed %s gets the scope %s", (path, scope) => {
    expect(manualCandidate(path).suggested_scope).toBe(scope);
  });

  it("ticks only new, small, ignored candidates and never offers tracked or large ones", () => {
    const c: SecretCandidate = { path: ".env", size: 5, ignored: true, too_large: false, tracked_id: null,
      suggested_scope: "all" };
    const cases: [SecretCandidate, boolean, boolean][] = [
      [c, true, true],
      [{ ...c, ignored: false }, false, true],
      [{ ...c, too_large: true }, false, false],
      [{ ...c, tracked_id: "x" }, false, false],
      [manualCandidate(".env"), false, true],
    ];
    for (const [candidate, ticked, offered] of cases) {
      expect([preselected(candidate), selectable(candidate)]).toEqual([ticked, offered]);
    }
  });
});
