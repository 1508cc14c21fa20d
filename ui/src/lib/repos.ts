// The repositories page's texts and orderings, without React.
import type { BatchProgress, BatchSummary, RepoOp, RepoOutcome, RepoRecord } from "../api/types";

export const kOpLabels: Record<RepoOp, string> = { clone: "Clone", pull: "Pull", fetch: "Fetch" };

// The result of one operation as the row shows it.
export function outcomeText(outcome: RepoOutcome): string {
  switch (outcome.kind) {
    case "updated":
      return `更新了 ${outcome.commits} 个提交`;
    case "up_to_date":
      return "已是最新";
    case "fetched":
      return "已 fetch";
    case "cloned":
      return "已 clone";
    case "linked":
      return "已关联本地目录";
    case "skipped":
    case "failed":
      return outcome.message;
  }
}

export function outcomeTone(outcome: RepoOutcome): "green" | "amber" | "red" | "gray" {
  switch (outcome.kind) {
    case "failed":
      return "red";
    case "skipped":
      return "amber";
    case "updated":
    case "cloned":
    case "linked":
      return "green";
    default:
      return "gray";
  }
}

// "Pull 完成：更新 1 · 已是最新 2 · 跳过 1", leaving out the counts that are 0.
export function summaryText(summary: BatchSummary): string {
  const parts: [string, number][] = [
    ["更新", summary.updated],
    ["已是最新", summary.up_to_date],
    ["已 fetch", summary.fetched],
    ["已 clone", summary.cloned],
    ["已关联", summary.linked],
    ["跳过", summary.skipped],
    ["失败", summary.failed],
  ];
  const shown = parts.filter(([, n]) => n > 0).map(([label, n]) => `${label} ${n}`);
  const head = `${kOpLabels[summary.op]} 完成`;
  return shown.length === 0 ? `${head}：没有需要处理的仓库` : `${head}：${shown.join(" · ")}`;
}

export function progressText(progress: BatchProgress): string {
  const who = progress.background ? "后台 " : "";
  return `${who}${kOpLabels[progress.op]} ${progress.done}/${progress.total}`;
}

// Where the working copy stands against its upstream, or why nothing is known.
export function statusText(repo: RepoRecord): string {
  if (!repo.local_path) return "本机未 clone";
  if (repo.state === "missing") return "本地目录不存在";
  if (repo.state === "not_repo") return "不是 git 仓库";
  if (repo.error) return repo.error;
  const s = repo.status;
  if (!s) return "已 clone";
  const parts = [s.branch ?? "分离的 HEAD"];
  if (s.behind > 0) parts.push(`落后 ${s.behind}`);
  if (s.ahead > 0) parts.push(`领先 ${s.ahead}`);
  const changed = s.staged + s.modified + s.conflicted;
  if (changed > 0) parts.push(`${changed} 处改动`);
  if (s.behind === 0 && s.ahead === 0 && changed === 0) parts.push("干净");
  return parts.join(" · ");
}

// The rows under their group headings, ungrouped first, each keeping the list's order.
export function groupRepos(repos: RepoRecord[]): { group: string; repos: RepoRecord[] }[] {
  const sections: { group: string; repos: RepoRecord[] }[] = [];
  for (const repo of repos) {
    const last = sections[sections.length - 1];
    if (last && last.group === repo.group) last.repos.push(repo);
    else sections.push({ group: repo.group, repos: [repo] });
  }
  return sections;
}

export interface ParsedRemote {
  host: string;
  owner: string;
  name: string;
}

// The host, owner and name of a remote address: "scheme://[user@]host[:port]/owner/name" (file
// addresses give nothing) or the scp form "[user@]host:owner/name"; ".git" and the slashes
// around the path are dropped, the host lower-cased.
export function parseRemote(url: string): ParsedRemote | null {
  const text = url.trim().replace(/\/+$/, "");
  let host: string;
  let path: string;
  const scheme = /^([A-Za-z][A-Za-z0-9+.-]*):\/\/([^/]*)(.*)$/.exec(text);
  if (scheme) {
    if (scheme[1].toLowerCase() === "file") return null;
    const authority = scheme[2].slice(scheme[2].lastIndexOf("@") + 1);
    host = authority.split(":")[0];
    path = scheme[3];
  } else {
    const colon = text.indexOf(":");
    if (colon < 0) return null;
    host = text.slice(0, colon);
    host = host.slice(host.lastIndexOf("@") + 1);
    if (host.length < 2 || /[/\\:]/.test(host)) return null;
    path = text.slice(colon + 1);
  }
  path = path.replace(/^\/+|\/+$/g, "").replace(/\.git$/, "");
  if (!host || !path) return null;
  const slash = path.lastIndexOf("/");
  return {
    host: host.toLowerCase(),
    owner: slash < 0 ? "" : path.slice(0, slash),
    name: path.slice(slash + 1),
  };
}

// Whether two addresses name one repository: by host, owner and name in lower case, or, when
// either cannot be read, by the trimmed texts without ".git".
export function sameRemote(a: string, b: string): boolean {
  const pa = parseRemote(a);
  const pb = parseRemote(b);
  const key = (p: ParsedRemote) => `${p.host}/${p.owner}/${p.name}`.toLowerCase();
  if (pa && pb) return key(pa) === key(pb);
  const plain = (t: string) => t.trim().replace(/\.git$/, "").toLowerCase();
  return plain(a) === plain(b);
}

// A folder under the home folder as "~/…"; other paths unchanged.
export function homeRelative(path: string, home: string): string {
  if (!path) return "";
  if (!home) return path;
  if (path === home) return "~";
  if (path.startsWith(home + "/") || path.startsWith(home + "\\")) return "~" + path.slice(home.length);
  return path;
}
