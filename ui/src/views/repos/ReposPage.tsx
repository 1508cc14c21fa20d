// The repositories page: every repository with this device's clone state, filtered by state,
// group and search; clone, fetch and pull as batches with their progress; adding repositories by
// hand, from a folder, a hosting account or a scan; the groups with this device's folders; hiding,
// deleting and opening a clone in a tool.
import "./repos.css";
import {
  ChevronDown, Download, EyeOff, FileLock2, FolderCog, FolderGit2, FolderSearch, Plus, RefreshCw, Search,
} from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { RepoOp, RepoOpenTarget, RepoRecord } from "../../api/types";
import { Alert, EmptyState, PageHeader, ShimmerRows } from "../../components/basics";
import { GroupManagerDialog } from "../../components/GroupManagerDialog";
import { Menu } from "../../components/Menu";
import { relativeTime } from "../../lib/format";
import {
  batchSummaryText, inGroup, kRepoFilters, notClonedText, repoFilterTest, repoMatches, summaryTone,
  type RepoFilterId, type RepoGroupFilter,
} from "../../lib/repos";
import { countsByRepo } from "../../lib/secrets";
import { useRepoList } from "../../stores/repoList";
import { useSecretList } from "../../stores/secretList";
import { FilterChip } from "../items/ItemList";
import { SecretFilesPanel } from "../secrets/SecretFilesPanel";
import type { PageFocus } from "../shell/pageFocus";
import { BatchCloneDialog } from "./BatchCloneDialog";
import { RepoDeleteDialog } from "./RepoDeleteDialog";
import { RepoEditorDialog } from "./RepoEditorDialog";
import { RepoHostImportDialog } from "./RepoHostImportDialog";
import { BatchStatus } from "./BatchStatus";
import { RepoRow, type RepoRowActions } from "./RepoRow";
import { RepoScanDialog } from "./RepoScanDialog";

type Open =
  | { kind: "none" }
  | { kind: "editor"; id: string | null; fromFolder: boolean }
  | { kind: "hosting" }
  | { kind: "scan" }
  | { kind: "clone"; ids: string[] }
  | { kind: "groups" }
  | { kind: "delete"; id: string }
  | { kind: "secrets"; id: string };

// The chosen filter, or one of the two extra views: repositories whose secret files wait for
// the user, and those hidden on this device.
type View = RepoFilterId | "pending" | "hidden";

const kGitMissingTail = "。安装后重新打开这一页即可，不需要重启。";

// The clock the rows' relative times and ten-minute lines are read against, once a minute.
function useMinuteClock(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = window.setInterval(() => setNow(Date.now()), 60_000);
    return () => window.clearInterval(timer);
  }, []);
  return now;
}

export function ReposPage(props: PageFocus) {
  const { list, batch } = useRepoList({ refresh: true });
  const [starting, setStarting] = useState(false);
  const [view, setView] = useState<View>("all");
  const [groupFilter, setGroupFilter] = useState<RepoGroupFilter>({ kind: "all" });
  const [query, setQuery] = useState("");
  const [open, setOpen] = useState<Open>({ kind: "none" });
  const close = () => setOpen({ kind: "none" });
  const now = useMinuteClock();

  const { focusId, onFocusHandled } = props;
  useEffect(() => {
    if (!focusId || !list) return;
    if (list.repos.some((r) => r.id === focusId)) setOpen({ kind: "editor", id: focusId, fromFolder: false });
    onFocusHandled();
  }, [focusId, onFocusHandled, list]);

  const busy = starting || (!!batch && !batch.background);

  // Every repository's secret files, for the rows' badges and the view of those waiting.
  const { files: secretFiles } = useSecretList(undefined);
  const secretCounts = useMemo(() => countsByRepo(secretFiles ?? []), [secretFiles]);

  // One repository tells its result in its row; a batch over several tells its summary.
  const run = (op: RepoOp, ids: string[] | null, root: string | null = null) => {
    setStarting(true);
    call("repo_run", { op, ids, root }).then(
      (summary) => {
        setStarting(false);
        if (ids !== null && ids.length === 1) return;
        toast[summaryTone(summary)](batchSummaryText(summary));
      },
      (e) => {
        setStarting(false);
        toast.error(errorMessage(e));
      },
    );
  };
  const setHidden = (repo: RepoRecord, hidden: boolean) => {
    call("repo_set_local", { id: repo.id, localPath: null, autoPull: null, hidden }).then(
      () => {
        if (!hidden) return toast.success(`「${repo.name}」已恢复显示`);
        toast.success(`已在本机隐藏「${repo.name}」`, {
          description: "在“已隐藏”里可以找回，其他设备不受影响",
          action: { label: "撤销", onClick: () => setHidden(repo, false) },
        });
      },
      (e) => toast.error(errorMessage(e)),
    );
  };
  const actions: RepoRowActions = {
    onRun: (op, repo) => run(op, [repo.id]),
    onEdit: (repo) => setOpen({ kind: "editor", id: repo.id, fromFolder: false }),
    onOpen: (repo: RepoRecord, target: RepoOpenTarget) => {
      call("repo_open", { id: repo.id, target }).catch((e) => toast.error(errorMessage(e)));
    },
    onCopy: (text, done) => {
      navigator.clipboard.writeText(text).then(
        () => toast.success(done),
        (e) => toast.error(errorMessage(e)),
      );
    },
    onHide: setHidden,
    onDelete: (repo) => setOpen({ kind: "delete", id: repo.id }),
    onSecrets: (repo) => setOpen({ kind: "secrets", id: repo.id }),
  };
  const cloneBatch = async (ids: string[], root: string, changed: { id: string; dir: string | null }[]) => {
    try {
      for (const g of changed) await call("repo_group_set_dir", { id: g.id, dir: g.dir });
    } catch (e) {
      return toast.error(errorMessage(e));
    }
    run("clone", ids, list && root !== list.root ? root : null);
  };

  const repos = list?.repos ?? [];
  const groups = list?.groups ?? [];
  const hiddenRepos = repos.filter((r) => r.hidden);
  const visible = repos.filter((r) => !r.hidden);
  const waiting = (r: RepoRecord) => (secretCounts.get(r.id)?.attention ?? 0) > 0;
  const pendingCount = visible.filter(waiting).length;
  const shownView: View = view === "hidden" && hiddenRepos.length === 0 ? "all" : view;
  const inView = (r: RepoRecord) => {
    if (shownView === "hidden") return r.hidden;
    if (shownView === "pending") return !r.hidden && waiting(r);
    return !r.hidden && repoFilterTest(shownView)(r);
  };
  const shown = repos.filter((r) => inView(r) && inGroup(r, groupFilter) && repoMatches(r, query));
  const cloned = visible.filter((r) => r.local_path).length;
  const notCloned = visible.filter((r) => !r.local_path && inGroup(r, groupFilter));
  const groupCount = (id: string) => visible.filter((r) => r.group_id === id).length;
  const ungrouped = visible.filter((r) => !r.group_id).length;
  const toggleGroup = (next: RepoGroupFilter) =>
    setGroupFilter(JSON.stringify(groupFilter) === JSON.stringify(next) ? { kind: "all" } : next);
  const editing = open.kind === "editor" && open.id ? (repos.find((r) => r.id === open.id) ?? null) : null;
  const deleting = open.kind === "delete" ? (repos.find((r) => r.id === open.id) ?? null) : null;
  const secretsOf = open.kind === "secrets" ? repos.find((r) => r.id === open.id) : undefined;
  const defaultGroupId = groupFilter.kind === "group" ? groupFilter.id : "";

  const subtitle =
    "清单跨设备同步，本地路径只记在本机" +
    (list?.last_fetch_at ? ` · 上次 fetch ${relativeTime(list.last_fetch_at, now)}` : "");

  return (
    <div className="page repos-page">
      <PageHeader
        title="仓库"
        count={visible.length}
        subtitle={subtitle}
        actions={
          <>
            <button className="btn btn-outline btn-sm" onClick={() => run("fetch", null)} disabled={busy || cloned === 0}>
              <RefreshCw size={14} /> Fetch
            </button>
            <button className="btn btn-outline btn-sm" onClick={() => run("pull", null)} disabled={busy || cloned === 0}>
              <Download size={14} /> 全部 Pull
            </button>
            <Menu
              label="添加"
              trigger={
                <button className="btn btn-primary btn-sm">
                  <Plus size={14} /> 添加 <ChevronDown size={13} />
                </button>
              }
              entries={[
                { kind: "item", label: <><Plus size={13} /> 添加仓库</>, onSelect: () => setOpen({ kind: "editor", id: null, fromFolder: false }) },
                {
                  kind: "item",
                  label: <><FolderGit2 size={13} /> 添加本机已有的仓库</>,
                  onSelect: () => setOpen({ kind: "editor", id: null, fromFolder: true }),
                },
                { kind: "separator" },
                { kind: "item", label: <><Download size={13} /> 从 GitHub / GitLab / Gitee 导入</>, onSelect: () => setOpen({ kind: "hosting" }) },
                { kind: "item", label: <><FolderSearch size={13} /> 扫描本地目录</>, onSelect: () => setOpen({ kind: "scan" }) },
                { kind: "separator" },
                { kind: "item", label: <><FolderCog size={13} /> 管理分组</>, onSelect: () => setOpen({ kind: "groups" }) },
              ]}
            />
          </>
        }
      />
      {list?.git_error && (
        <Alert>
          {list.git_error}
          {kGitMissingTail}
        </Alert>
      )}
      <BatchStatus batch={batch} />
      {repos.length > 0 && (
        <div className="repos-filters">
          <div className="chip-row repos-chips">
            {kRepoFilters.map((f) => {
              const count = visible.filter((r) => inGroup(r, groupFilter) && f.test(r)).length;
              if (f.id !== "all" && count === 0 && shownView !== f.id) return null;
              return (
                <FilterChip key={f.id} on={shownView === f.id} onClick={() => setView(f.id)}>
                  {f.label} {count}
                </FilterChip>
              );
            })}
            {(pendingCount > 0 || shownView === "pending") && (
              <FilterChip on={shownView === "pending"} onClick={() => setView(shownView === "pending" ? "all" : "pending")}>
                <FileLock2 size={12} /> 密档待处理 {pendingCount}
              </FilterChip>
            )}
            {hiddenRepos.length > 0 && (
              <FilterChip on={shownView === "hidden"} onClick={() => setView(shownView === "hidden" ? "all" : "hidden")}>
                <EyeOff size={12} /> 已隐藏 {hiddenRepos.length}
              </FilterChip>
            )}
            <label className="input-wrap repos-search">
              <Search size={13} aria-hidden />
              <input
                className="input"
                placeholder="搜索仓库"
                aria-label="搜索仓库"
                value={query}
                onChange={(e) => setQuery(e.target.value)}
              />
            </label>
          </div>
          <div className="chip-row repos-group-chips">
            {groups.map((g) => {
              const on = groupFilter.kind === "group" && groupFilter.id === g.id;
              const count = groupCount(g.id);
              if (count === 0 && g.count > 0 && !on) return null;
              return (
                <FilterChip key={g.id} on={on} onClick={() => toggleGroup({ kind: "group", id: g.id })}>
                  {g.name} {count}
                </FilterChip>
              );
            })}
            {groups.length > 0 && ungrouped > 0 && (
              <FilterChip on={groupFilter.kind === "none"} onClick={() => toggleGroup({ kind: "none" })}>
                未分组 {ungrouped}
              </FilterChip>
            )}
            <button type="button" className="filter-chip manage" aria-label="管理分组" onClick={() => setOpen({ kind: "groups" })}>
              <FolderCog size={13} />
              {groups.length === 0 ? " 分组" : " 管理分组"}
            </button>
          </div>
        </div>
      )}
      {list && (shownView === "all" || shownView === "not_cloned") && notCloned.length > 0 && (
        <div className="repos-banner">
          <span>{notClonedText(notCloned.length, groupFilter, groups, list.root, list.home)}</span>
          <button
            className="btn btn-primary btn-sm"
            disabled={busy}
            onClick={() => setOpen({ kind: "clone", ids: notCloned.map((r) => r.id) })}
          >
            <Download size={14} /> 批量 Clone
          </button>
        </div>
      )}
      {!list && <ShimmerRows rows={4} />}
      {!list && <p className="repos-loading">正在读取…</p>}
      {list && repos.length === 0 && (
        <EmptyState
          icon={<FolderGit2 size={24} />}
          title="还没有仓库"
          text="导入托管平台上的“我的仓库”，或者扫描这台电脑上已经 clone 的目录。清单会同步到你的其他电脑。"
          action={
            <div className="repos-empty-actions">
              <button className="btn btn-primary btn-sm" onClick={() => setOpen({ kind: "hosting" })}>
                <Download size={14} /> 从 GitHub 等导入
              </button>
              <button className="btn btn-outline btn-sm" onClick={() => setOpen({ kind: "scan" })}>
                <FolderSearch size={14} /> 扫描本地目录
              </button>
            </div>
          }
        />
      )}
      {list && repos.length > 0 && shown.length === 0 && (
        visible.length === 0 ? (
          <EmptyState
            icon={<EyeOff size={24} />}
            title="仓库都已在本机隐藏"
            action={
              <button className="btn btn-outline btn-sm" onClick={() => setView("hidden")}>
                查看已隐藏的 {hiddenRepos.length} 个
              </button>
            }
          />
        ) : (
          <EmptyState icon={<Search size={24} />} title="没有符合条件的仓库" />
        )
      )}
      {list && shown.length > 0 && (
        <div className="repos-list">
          {shown.map((repo) => (
            <RepoRow
              key={repo.id}
              repo={repo}
              home={list.home}
              now={now}
              secrets={secretCounts.get(repo.id)}
              actions={actions}
            />
          ))}
        </div>
      )}
      {list && (
        <>
          <RepoEditorDialog
            open={open.kind === "editor"}
            onOpenChange={(o) => !o && close()}
            repo={editing}
            fromFolder={open.kind === "editor" && open.fromFolder}
            groups={groups}
            defaultGroupId={defaultGroupId}
            root={list.root}
            onDelete={(repo) => setOpen({ kind: "delete", id: repo.id })}
          />
          {secretsOf && <SecretFilesPanel open onOpenChange={(o) => !o && close()} repo={secretsOf} />}
          <RepoDeleteDialog repo={deleting} onOpenChange={(o) => !o && close()} onDeleted={close} />
          <RepoHostImportDialog open={open.kind === "hosting"} onOpenChange={(o) => !o && close()} groups={groups} />
          <RepoScanDialog
            open={open.kind === "scan"}
            onOpenChange={(o) => !o && close()}
            home={list.home}
            root={list.root}
            groups={groups}
          />
          <BatchCloneDialog
            open={open.kind === "clone"}
            onOpenChange={(o) => !o && close()}
            repos={open.kind === "clone" ? repos.filter((r) => open.ids.includes(r.id)) : []}
            groups={groups}
            root={list.root}
            home={list.home}
            onStart={(root, changed) => open.kind === "clone" && void cloneBatch(open.ids, root, changed)}
          />
          <GroupManagerDialog
            open={open.kind === "groups"}
            onOpenChange={(o) => !o && close()}
            kind="repo"
            groups={groups}
            folders={{
              root: list.root,
              home: list.home,
              pick: (title, start) => call("repo_pick_folder", { title, start }),
              setDir: (id, dir) => call("repo_group_set_dir", { id, dir }),
            }}
          />
        </>
      )}
    </div>
  );
}
