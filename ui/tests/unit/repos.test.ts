import { describe, expect, it } from "vitest";
import type { BatchSummary, RemoteRepo, RepoGroupRow, RepoRecord } from "../../src/api/types";
import { homeRelative } from "../../src/lib/fields";
import {
  batchStatusText, batchSummaryText, branchText, credentialHint, deploymentText, hostImportEntry, kRepoFilters,
  lastOpShown, mergeProgress, notClonedText, outcomeText, outcomeTone, parseRemote, repoMatches, sameRemote,
  statusChip, summaryTone,
} from "../../src/lib/repos";

const base: RepoRecord = {
  id: "r", name: "r", url: "u", group_id: null, group: "", default_branch: null, tags: [],
  auth_ref: null, notes: null, updated_at: 0, local_path: "/w/r", auto_pull: true, hidden: false,
  clone_target: null, status: null, state: "ok", error: null, last_op: null, running: null,
  checked_at: null,
};
const status = { branch: "main", oid: null, upstream: "origin/main", ahead: 0, behind: 0, staged: 0,
  modified: 0, conflicted: 0, untracked: 0 };
const zero: BatchSummary = { op: "pull", total: 0, updated: 0, up_to_date: 0, fetched: 0, cloned: 0,
  linked: 0, skipped: 0, failed: 0 };

describe("repository states", () => {
  // Each row changes the base so that exactly the named rule is the first one that applies.
  it.each([
    [{ running: "pull" as const, local_path: null }, "Pull 中", "brand"],
    [{ local_path: null, state: "missing" as const }, "未 clone", "gray"],
    [{ state: "missing" as const, error: "x" }, "路径不存在", "red"],
    [{ state: "not_repo" as const }, "不是 git 仓库", "red"],
    [{ error: "git 执行失败", status }, "读取失败", "red"],
    [{}, "检查中", "gray"],
    [{ status: { ...status, conflicted: 2, modified: 1 } }, "2 处冲突", "red"],
    [{ status: { ...status, staged: 1, modified: 2, behind: 1 } }, "3 处改动", "amber"],
    [{ status: { ...status, branch: null, upstream: null } }, "游离 HEAD", "gray"],
    [{ status: { ...status, upstream: null, behind: 1 } }, "无上游", "gray"],
    [{ status: { ...status, behind: 1, ahead: 1 } }, "已分叉", "amber"],
    [{ status: { ...status, behind: 3 } }, "有更新", "blue"],
    [{ status: { ...status, ahead: 1 } }, "未推送", "violet"],
    [{ status: { ...status, untracked: 4 } }, "最新", "green"],
  ])("chip of %o", (change, text, tone) => {
    const chip = statusChip({ ...base, ...change });
    expect([chip.text, chip.tone]).toEqual([text, tone]);
  });

  it("names the branch of the working copy, else the default one", () => {
    expect(branchText({ ...base, status })).toBe("main");
    expect(branchText({ ...base, status: { ...status, branch: null }, default_branch: "dev" })).toBe("(detached)");
    expect(branchText({ ...base, default_branch: "dev" })).toBe("dev");
    expect(branchText(base)).toBe("");
  });

  it("sorts repositories into the filters", () => {
    const failed = { op: "pull" as const, outcome: { kind: "failed" as const, message: "m" }, at: 0 };
    const rows: [Partial<RepoRecord>, string[]][] = [
      [{ status }, ["all"]],
      [{ status: { ...status, behind: 1 } }, ["all", "updates"]],
      [{ status: { ...status, untracked: 1 } }, ["all"]],
      [{ status: { ...status, conflicted: 1 } }, ["all", "dirty"]],
      [{ state: "missing" }, ["all", "attention"]],
      [{ local_path: null, state: null, error: "e" }, ["all", "not_cloned"]],
      [{ status, last_op: failed }, ["all", "attention"]],
    ];
    for (const [change, ids] of rows)
      expect(kRepoFilters.filter((f) => f.test({ ...base, ...change })).map((f) => f.id), JSON.stringify(change)).toEqual(ids);
  });

  it("searches name, group, address and tags in lower case", () => {
    const repo = { ...base, name: "Widget", group: "Team", url: "git@h.example:x/widget.git", tags: ["Rust"] };
    for (const q of ["widg", "team", "h.example", "rust", " RUST ", ""]) expect(repoMatches(repo, q), q).toBe(true);
    expect(repoMatches(repo, "go")).toBe(false);
  });

  it("merges progress member by member into a listed repository only", () => {
    const list = { repos: [{ ...base, status, error: "old" }] };
    const merged = mergeProgress(list, { id: "r", running: "fetch" });
    expect(merged?.repos[0]).toMatchObject({ running: "fetch", status, error: "old" });
    expect(mergeProgress(list, { id: "other", running: "fetch" })).toBe(list);
    expect(mergeProgress(null, { id: "r", running: "fetch" })).toBeNull();
  });

  it("keeps the last operation on the row for ten minutes unless it went wrong", () => {
    const at = 1_000_000;
    const op = (kind: "up_to_date" | "skipped") =>
      ({ op: "pull" as const, outcome: kind === "skipped" ? { kind, reason: "dirty", message: "m" } : { kind }, at });
    expect(lastOpShown({ ...base, last_op: op("up_to_date") }, at + 599_999)).toBe(true);
    expect(lastOpShown({ ...base, last_op: op("up_to_date") }, at + 600_000)).toBe(false);
    expect(lastOpShown({ ...base, last_op: op("skipped") }, at + 86_400_000)).toBe(true);
    expect(lastOpShown({ ...base, last_op: op("skipped"), running: "pull" }, at)).toBe(false);
  });
});

describe("repository texts", () => {
  it.each([
    [{ kind: "updated" as const, commits: 3 }, "拉取了 3 个提交", "green"],
    [{ kind: "updated" as const, commits: 0 }, "已更新", "green"],
    [{ kind: "up_to_date" as const }, "已是最新", "green"],
    [{ kind: "cloned" as const }, "完成", "green"],
    [{ kind: "linked" as const }, "目标已是同一仓库，已关联", "green"],
    [{ kind: "skipped" as const, reason: "dirty", message: "有未提交的改动" }, "已跳过：有未提交的改动", "amber"],
    [{ kind: "failed" as const, message: "网络错误" }, "失败：网络错误", "red"],
  ])("outcome %o", (outcome, text, tone) => {
    expect([outcomeText(outcome), outcomeTone(outcome)]).toEqual([text, tone]);
  });

  it("summarises a batch by its non-zero counts and tells its worst result", () => {
    expect(batchSummaryText({ ...zero, op: "fetch" })).toBe("没有需要 Fetch 的仓库");
    const mixed = { ...zero, total: 4, updated: 1, up_to_date: 2, failed: 1 };
    expect(batchSummaryText(mixed)).toBe("Pull 完成：更新 1 · 已是最新 2 · 失败 1");
    expect([summaryTone(mixed), summaryTone({ ...zero, skipped: 1 }), summaryTone(zero)]).toEqual(["error", "warning", "success"]);
    expect(batchStatusText({ op: "clone", total: 5, done: 2, background: true })).toBe("后台 Clone 中 · 2 / 5");
  });

  it("says where the clones of the chosen group go", () => {
    const groups: RepoGroupRow[] = [{ id: "g", name: "work", dir: null, effective_dir: "/home/u/code/work", count: 2 }];
    const text = (filter: Parameters<typeof notClonedText>[1], gs = groups) => notClonedText(2, filter, gs, "/home/u/code", "/home/u");
    expect(text({ kind: "all" })).toBe("本机还有 2 个仓库没有 clone，按分组放到各自的目录，Clone 前可以修改");
    expect(text({ kind: "all" }, [])).toBe("本机还有 2 个仓库没有 clone，默认放到 ~/code/<名称>");
    expect(text({ kind: "group", id: "g" })).toBe("本机还有 2 个仓库没有 clone（分组 work），默认放到 ~/code/work/<名称>");
    expect(text({ kind: "none" })).toBe("本机还有 2 个仓库没有 clone（未分组），默认放到 ~/code/<名称>");
  });

  it.each([
    ["git@github.com:a/b.git", null, "HTTPS 地址默认用系统保存的凭据；SSH 地址用本机的 SSH 密钥"],
    ["git@github.com:a/b.git", "github", "只对 HTTPS 地址生效，SSH 地址会忽略这一项"],
    ["https://gitee.com/a/b.git", "gitee", "只支持 GitHub、GitLab 的 Token，这一项不会生效"],
    ["https://gitlab.example/a/b.git", "GitLab", "Token 只交给这一次 git 命令，不写入 git 配置或系统凭据"],
  ])("credential hint for %s with %s", (url, provider, hint) => {
    expect(credentialHint(url, provider === null ? null : { provider })).toBe(hint);
  });
});

describe("hosting import", () => {
  const remote: RemoteRepo = {
    name: "app", group: "team", full_name: "team/app", ssh_url: "git@h:team/app.git", https_url: "https://h/team/app.git",
    default_branch: "main", description: null, private: true, fork: false, archived: false, pushed_at: null, exists: false,
  };
  it.each([
    [false, "github", { url: "git@h:team/app.git", auth_ref: null }],
    [true, "github", { url: "https://h/team/app.git", auth_ref: "tok" }],
    [true, "gitlab", { url: "https://h/team/app.git", auth_ref: "tok" }],
    [true, "gitee", { url: "https://h/team/app.git", auth_ref: null }],
  ])("https %s with a %s token", (https, provider, expected) => {
    expect(hostImportEntry(remote, { https, tokenId: "tok", provider, group: { group: "team" } })).toEqual({
      name: "app", group: "team", default_branch: "main", description: null, ...expected,
    });
  });
  it("names the deployment of a token", () => {
    expect(deploymentText("gitlab", "https://git.corp.example:8443/")).toBe("自托管 · git.corp.example:8443");
    expect(deploymentText("github", "")).toBe("官方 · github.com");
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
