import { describe, expect, it } from "vitest";
import type { RepoRecord } from "../../src/api/types";
import {
  groupRepos, homeRelative, outcomeText, parseRemote, sameRemote, statusText, summaryText,
} from "../../src/lib/repos";

const base: RepoRecord = {
  id: "r", name: "r", url: "u", group_id: null, group: "", default_branch: null, tags: [],
  auth_ref: null, notes: null, updated_at: 0, local_path: "/w/r", auto_pull: true, hidden: false,
  clone_target: null, status: null, state: "ok", error: null, last_op: null, running: null,
  checked_at: null,
};
const status = { branch: "main", oid: null, upstream: "origin/main", ahead: 0, behind: 0, staged: 0,
  modified: 0, conflicted: 0, untracked: 0 };

describe("repository texts", () => {
  it("summarises a batch by its non-zero counts", () => {
    const zero = { op: "pull" as const, total: 0, updated: 0, up_to_date: 0, fetched: 0, cloned: 0,
      linked: 0, skipped: 0, failed: 0 };
    expect(summaryText(zero)).toBe("Pull 完成：没有需要处理的仓库");
    expect(summaryText({ ...zero, total: 4, updated: 1, up_to_date: 2, failed: 1 })).toBe(
      "Pull 完成：更新 1 · 已是最新 2 · 失败 1");
  });

  it("shows an outcome's own message when it was skipped or failed", () => {
    expect(outcomeText({ kind: "updated", commits: 3 })).toBe("更新了 3 个提交");
    expect(outcomeText({ kind: "skipped", reason: "dirty", message: "有未提交的改动" })).toBe("有未提交的改动");
  });

  it.each([
    [{ local_path: null }, "本机未 clone"],
    [{ state: "missing" as const }, "本地目录不存在"],
    [{ error: "git 执行失败" }, "git 执行失败"],
    [{ status }, "main · 干净"],
    [{ status: { ...status, behind: 2, modified: 1 } }, "main · 落后 2 · 1 处改动"],
    [{ status: { ...status, branch: null, ahead: 1 } }, "分离的 HEAD · 领先 1"],
  ])("status of %o", (change, text) => {
    expect(statusText({ ...base, ...change })).toBe(text);
  });

  it("keeps runs of one group together in list order", () => {
    const rows = [
      { ...base, id: "a" },
      { ...base, id: "b", group: "g" },
      { ...base, id: "c", group: "g" },
    ];
    expect(groupRepos(rows).map((s) => [s.group, s.repos.map((r) => r.id)])).toEqual([
      ["", ["a"]],
      ["g", ["b", "c"]],
    ]);
  });
});

describe("remote addresses", () => {
  it("reads host, owner and name from each form", () => {
    const cases: [string, ReturnType<typeof parseRemote>][] = [
      ["git@github.com:Team/App.git", { host: "github.com", owner: "Team", name: "App" }],
      ["https://user@GitLab.com:8443/grp/sub/app.git/", { host: "gitlab.com", owner: "grp/sub", name: "app" }],
      ["ssh://git@host.example:22/solo", { host: "host.example", owner: "", name: "solo" }],
      ["file:///srv/app.git", null],
      ["/srv/app.git", null],
      ["c:relative", null],
      ["not an address", null],
    ];
    for (const [url, parsed] of cases) expect(parseRemote(url), url).toEqual(parsed);
  });
  it("knows one repository in its two forms", () => {
    expect(sameRemote("git@github.com:team/app.git", "https://GitHub.com/Team/App")).toBe(true);
    expect(sameRemote("git@github.com:team/app.git", "git@github.com:team/other.git")).toBe(false);
    expect(sameRemote("file:///srv/a.git", "file:///srv/A")).toBe(true);
  });
  it("shows home folders as ~", () => {
    expect(homeRelative("/home/u/code/a", "/home/u")).toBe("~/code/a");
    expect(homeRelative("/home/u", "/home/u")).toBe("~");
    expect(homeRelative("/home/user2/a", "/home/u")).toBe("/home/user2/a");
    expect(homeRelative("", "/home/u")).toBe("");
  });
});
