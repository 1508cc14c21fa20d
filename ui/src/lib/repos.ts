// The repositories page's texts, states, filters and import rows, without React.
import type {
  BatchProgress, BatchSummary, ImportEntry, RemoteRepo, RepoGroupRow, RepoOp, RepoOutcome, RepoRecord,
} from "../api/types";
import { homeRelative } from "./fields";
import type { Tone } from "./format";

export const kOpLabels: Record<RepoOp, string> = { clone: "Clone", pull: "Pull", fetch: "Fetch" };

// The result of one operation as the row's last-operation line shows it.
export function outcomeText(outcome: RepoOutcome): string {
  switch (outcome.kind) {
    case "updated":
      return outcome.commits > 0 ? `拉取了 ${outcome.commits} 个提交` : "已更新";
    case "up_to_date":
      return "已是最新";
    case "fetched":
    case "cloned":
      return "完成";
    case "linked":
      return "目标已是同一仓库，已关联";
    case "skipped":
      return `已跳过：${outcome.message}`;
    case "failed":
      return `失败：${outcome.message}`;
  }
}

export function outcomeTone(outcome: RepoOutcome): "green" | "amber" | "red" {
  if (outcome.kind === "failed") return "red";
  if (outcome.kind === "skipped") return "amber";
  return "green";
}

// "Pull 完成：更新 1 · 已是最新 2 · 跳过 1", leaving out the counts that are 0.
export function batchSummaryText(summary: BatchSummary): string {
  const op = kOpLabels[summary.op];
  if (summary.total === 0) return `没有需要 ${op} 的仓库`;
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
  return `${op} 完成：${shown.join(" · ")}`;
}

// How the summary of a batch over several repositories is told.
export function summaryTone(summary: BatchSummary): "error" | "warning" | "success" {
  if (summary.failed > 0) return "error";
  if (summary.skipped > 0) return "warning";
  return "success";
}

export function batchStatusText(progress: BatchProgress): string {
  const who = progress.background ? "后台 " : "";
  return `${who}${kOpLabels[progress.op]} 中 · ${progress.done} / ${progress.total}`;
}

export interface StatusChip {
  text: string;
  tone: Tone;
  spinning: boolean;
}

// The one state a row shows, the first that applies.
export function statusChip(repo: RepoRecord): StatusChip {
  const chip = (text: string, tone: Tone): StatusChip => ({ text, tone, spinning: false });
  if (repo.running) return { text: `${kOpLabels[repo.running]} 中`, tone: "brand", spinning: true };
  if (!repo.local_path) return chip("未 clone", "gray");
  if (repo.state === "missing") return chip("路径不存在", "red");
  if (repo.state === "not_repo") return chip("不是 git 仓库", "red");
  if (repo.error) return chip("读取失败", "red");
  const s = repo.status;
  if (!s) return chip("检查中", "gray");
  if (s.conflicted > 0) return chip(`${s.conflicted} 处冲突`, "red");
  if (s.staged + s.modified > 0) return chip(`${s.staged + s.modified} 处改动`, "amber");
  if (!s.branch) return chip("游离 HEAD", "gray");
  if (!s.upstream) return chip("无上游", "gray");
  if (s.behind > 0 && s.ahead > 0) return chip("已分叉", "amber");
  if (s.behind > 0) return chip("有更新", "blue");
  if (s.ahead > 0) return chip("未推送", "violet");
  return chip("最新", "green");
}

// The branch a row names: the working copy's, "(detached)" without one, else the default.
export function branchText(repo: RepoRecord): string {
  if (repo.status) return repo.status.branch ?? "(detached)";
  return repo.default_branch ?? "";
}

export type RepoFilterId = "all" | "updates" | "dirty" | "attention" | "not_cloned";

const changes = (r: RepoRecord) => (r.status ? r.status.staged + r.status.modified + r.status.conflicted : 0);
const lastFailed = (r: RepoRecord) => r.last_op?.outcome.kind === "skipped" || r.last_op?.outcome.kind === "failed";

export const kRepoFilters: { id: RepoFilterId; label: string; test: (r: RepoRecord) => boolean }[] = [
  { id: "all", label: "全部", test: () => true },
  { id: "updates", label: "有更新", test: (r) => (r.status?.behind ?? 0) > 0 },
  { id: "dirty", label: "有改动", test: (r) => changes(r) > 0 },
  {
    id: "attention",
    label: "需处理",
    test: (r) =>
      (!!r.local_path && (r.state === "missing" || r.state === "not_repo" || !!r.error)) || lastFailed(r),
  },
  { id: "not_cloned", label: "未 clone", test: (r) => !r.local_path },
];

export function repoFilterTest(id: RepoFilterId): (r: RepoRecord) => boolean {
  return kRepoFilters.find((f) => f.id === id)?.test ?? (() => true);
}

// The search box: the lower-cased query inside name, group, address and tags.
export function repoMatches(repo: RepoRecord, query: string): boolean {
  const q = query.trim().toLowerCase();
  if (!q) return true;
  return [repo.name, repo.group, repo.url, ...repo.tags].join(" ").toLowerCase().includes(q);
}

// The group chip chosen: every group, the ungrouped ones, or one group by id.
export type RepoGroupFilter = { kind: "all" } | { kind: "none" } | { kind: "group"; id: string };

export function inGroup(repo: RepoRecord, filter: RepoGroupFilter): boolean {
  if (filter.kind === "all") return true;
  if (filter.kind === "none") return !repo.group_id;
  return repo.group_id === filter.id;
}

// The not-cloned banner's text for the chosen group, with the folder the clones go to.
export function notClonedText(
  count: number,
  filter: RepoGroupFilter,
  groups: RepoGroupRow[],
  root: string,
  home: string,
): string {
  const group = filter.kind === "group" ? groups.find((g) => g.id === filter.id) : undefined;
  let where = "";
  if (group) where = `（分组 ${group.name}）`;
  else if (filter.kind === "none") where = "（未分组）";
  const folder = group ? group.effective_dir : root;
  const target =
    filter.kind !== "all" || groups.length === 0
      ? `默认放到 ${homeRelative(folder, home)}/<名称>`
      : "按分组放到各自的目录，Clone 前可以修改";
  return `本机还有 ${count} 个仓库没有 clone${where}，${target}`;
}

const kLastOpShownMs = 10 * 60_000;

// Whether a row still shows its last operation: a skip or failure always, others for ten minutes.
export function lastOpShown(repo: RepoRecord, now: number): boolean {
  if (repo.running || !repo.last_op) return false;
  return lastFailed(repo) || now - repo.last_op.at < kLastOpShownMs;
}

// The providers whose keys list and clone repositories, and whose tokens git may use.
export const kHostingProviders = ["github", "gitlab", "gitee"];
export const kTokenProviders = ["github", "gitlab"];

export function isHostingProvider(provider: string | null | undefined): boolean {
  return !!provider && kHostingProviders.includes(provider.toLowerCase());
}

// The credential hint under the editor's select, for the chosen key (none: no key chosen).
export function credentialHint(url: string, credential: { provider: string | null } | null): string {
  if (!credential) return "HTTPS 地址默认用系统保存的凭据；SSH 地址用本机的 SSH 密钥";
  if (!/^https?:\/\//i.test(url.trim())) return "只对 HTTPS 地址生效，SSH 地址会忽略这一项";
  const provider = credential.provider?.toLowerCase() ?? "";
  if (!kTokenProviders.includes(provider)) return "只支持 GitHub、GitLab 的 Token，这一项不会生效";
  return "Token 只交给这一次 git 命令，不写入 git 配置或系统凭据";
}

// The import row of one listed repository: its SSH or HTTPS address, the group of the chosen
// mode, and the token only for HTTPS addresses of a provider whose tokens git may use.
export function hostImportEntry(
  repo: RemoteRepo,
  opts: { https: boolean; tokenId: string; provider: string; group: { group?: string; group_id?: string } },
): ImportEntry {
  const useToken = opts.https && kTokenProviders.includes(opts.provider.toLowerCase());
  return {
    name: repo.name,
    url: opts.https ? repo.https_url : repo.ssh_url,
    ...opts.group,
    default_branch: repo.default_branch,
    description: repo.description,
    auth_ref: useToken ? opts.tokenId : null,
  };
}

// The host import's text filter: the lower-cased query inside full name and description.
export function remoteMatches(repo: RemoteRepo, query: string): boolean {
  const q = query.trim().toLowerCase();
  if (!q) return true;
  return `${repo.full_name} ${repo.description ?? ""}`.toLowerCase().includes(q);
}

// The deployment line of a hosting token: a self-hosted server's address, else the service.
const kPublicHosts: Record<string, string> = { github: "github.com", gitlab: "gitlab.com", gitee: "gitee.com" };

export function deploymentText(provider: string, baseUrl: string | null | undefined): string {
  const base = (baseUrl ?? "").trim();
  if (base) return `自托管 · ${base.replace(/^[a-z][a-z0-9+.-]*:\/\//i, "").replace(/\/+$/, "")}`;
  return `官方 · ${kPublicHosts[provider.toLowerCase()] ?? provider}`;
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

// A "repo-progress" payload merged into its repository member by member: what the payload does
// not carry stays, and a payload for no listed repository changes nothing.
export function mergeProgress<L extends { repos: RepoRecord[] }>(
  list: L | null,
  payload: Partial<RepoRecord> & { id: string },
): L | null {
  if (!list || !list.repos.some((r) => r.id === payload.id)) return list;
  return { ...list, repos: list.repos.map((r) => (r.id === payload.id ? { ...r, ...payload } : r)) };
}
