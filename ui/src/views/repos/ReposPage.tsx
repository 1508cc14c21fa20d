// The repositories page: every repository with this device's clone state, clone, fetch and pull
// as batches with their progress, the status refresh, adding repositories by hand, from a
// folder or a scan, this device's folders, hiding and opening a clone in a tool.
import "./repos.css";
import {
  Code2, EyeOff, FileLock2, FolderGit2, FolderOpen, MoreHorizontal, Plus, RefreshCw, Terminal,
} from "lucide-react";
import { useCallback, useEffect, useMemo, useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { RepoBatchEvent, RepoList, RepoOp, RepoOpenTarget, RepoRecord, RepoState } from "../../api/types";
import { Alert, Chip, EmptyState, PageHeader, ShimmerRows, Spinner } from "../../components/basics";
import { Menu } from "../../components/Menu";
import { Tip } from "../../components/Tip";
import { FilterChip } from "../items/ItemList";
import {
  groupRepos, homeRelative, kOpLabels, outcomeText, outcomeTone, progressText, statusText, summaryText,
} from "../../lib/repos";
import { countsByRepo, type SecretCounts } from "../../lib/secrets";
import { useSecretList } from "../../stores/secretList";
import { SecretFilesPanel } from "../secrets/SecretFilesPanel";
import { BatchCloneDialog } from "./BatchCloneDialog";
import { RepoEditorDialog } from "./RepoEditorDialog";
import { RepoScanDialog } from "./RepoScanDialog";

type Open =
  | { kind: "none" }
  | { kind: "editor"; repo: RepoRecord | null; fromFolder: boolean }
  | { kind: "scan" }
  | { kind: "clone" }
  | { kind: "secrets"; repoId: string };
import { useEvent, useLatestLoad } from "../../stores/useEvent";
import type { PageFocus } from "../shell/pageFocus";

export function ReposPage(props: PageFocus) {
  const [list, setList] = useState<RepoList | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [starting, setStarting] = useState(false);
  const [showHidden, setShowHidden] = useState(false);
  const [showPending, setShowPending] = useState(false);
  const [open, setOpen] = useState<Open>({ kind: "none" });
  const close = () => setOpen({ kind: "none" });

  const { focusId, onFocusHandled } = props;
  useEffect(() => {
    if (!focusId || !list) return;
    const repo = list.repos.find((r) => r.id === focusId);
    if (repo) setOpen({ kind: "editor", repo, fromFolder: false });
    onFocusHandled();
  }, [focusId, onFocusHandled, list]);

  const start = useLatestLoad();
  const reload = useCallback(() => {
    start(
      () => call("repo_list"),
      (r) => {
        if (r.ok) {
          setList(r.value);
          setFailure(null);
        } else {
          setFailure(errorMessage(r.error));
        }
      },
    );
  }, [start]);
  useEffect(reload, [reload]);
  useEvent("repos-changed", reload);
  useEvent("items-changed", reload);

  // Every repository's secret files, for the rows' badges and the view of those waiting.
  const { files: secretFiles } = useSecretList(undefined);
  const secretCounts = useMemo(() => countsByRepo(secretFiles ?? []), [secretFiles]);

  // Progress arrives between reloads: each repository's state and the batch's count.
  useEvent<RepoState & { id: string }>("repo-progress", (payload) => {
    setList((l) =>
      l && { ...l, repos: l.repos.map((r) => (r.id === payload.id ? { ...r, ...payload } : r)) },
    );
  });
  useEvent<RepoBatchEvent>("repo-batch", (payload) => {
    setList((l) => l && { ...l, batch: payload.progress });
    if (payload.summary && !payload.progress) setNotice(summaryText(payload.summary));
  });

  const run = (op: RepoOp, ids: string[] | null, root: string | null = null) => {
    setStarting(true);
    setNotice(null);
    call("repo_run", { op, ids, root }).then(
      () => setStarting(false),
      (e) => {
        setStarting(false);
        setNotice(errorMessage(e));
      },
    );
  };
  const refresh = () => {
    call("repo_refresh", { ids: null }).catch((e) => setNotice(errorMessage(e)));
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
  const openIn = (repo: RepoRecord, target: RepoOpenTarget) => {
    call("repo_open", { id: repo.id, target }).catch((e) => toast.error(errorMessage(e)));
  };
  const cloneBatch = async (root: string, changed: { id: string; dir: string | null }[]) => {
    try {
      for (const g of changed) await call("repo_group_set_dir", { id: g.id, dir: g.dir });
    } catch (e) {
      return toast.error(errorMessage(e));
    }
    run("clone", notCloned.map((r) => r.id), list && root !== list.root ? root : null);
  };

  const hiddenRepos = list ? list.repos.filter((r) => r.hidden) : [];
  const viewingHidden = showHidden && hiddenRepos.length > 0;
  const visible = list ? list.repos.filter((r) => !r.hidden) : [];
  const pending = visible.filter((r) => (secretCounts.get(r.id)?.attention ?? 0) > 0);
  const viewingPending = showPending && !viewingHidden;
  const shown = viewingHidden ? hiddenRepos : viewingPending ? pending : visible;
  const notCloned = visible.filter((r) => !r.local_path);
  const busy = starting || (!!list?.batch && !list.batch.background);
  const cloned = visible.length - notCloned.length;

  return (
    <div className="page repos-page">
      <PageHeader
        title="仓库"
        count={visible.length}
        subtitle={list ? <span className="repos-root">根目录 {list.root}</span> : undefined}
        actions={
          <>
            <button className="btn btn-outline btn-sm" onClick={refresh} disabled={!list || cloned === 0}>
              <RefreshCw size={14} /> 刷新状态
            </button>
            <button className="btn btn-outline btn-sm" onClick={() => run("fetch", null)} disabled={busy || cloned === 0}>
              全部 Fetch
            </button>
            <button className="btn btn-outline btn-sm" onClick={() => run("pull", null)} disabled={busy || cloned === 0}>
              全部 Pull
            </button>
            <Menu
              label="添加"
              trigger={(show) => (
                <button className="btn btn-primary btn-sm" onClick={show}>
                  <Plus size={14} /> 添加
                </button>
              )}
              entries={[
                { kind: "item", label: "添加仓库", onSelect: () => setOpen({ kind: "editor", repo: null, fromFolder: false }) },
                {
                  kind: "item",
                  label: "添加本机已有的仓库",
                  onSelect: () => setOpen({ kind: "editor", repo: null, fromFolder: true }),
                },
                { kind: "separator" },
                { kind: "item", label: "扫描本地目录", onSelect: () => setOpen({ kind: "scan" }) },
              ]}
            />
          </>
        }
      />
      {failure && <Alert>{failure}</Alert>}
      {list?.git_error && <Alert tone="amber">{list.git_error}</Alert>}
      {list?.batch && (
        <div className="repos-progress" role="status">
          <Spinner size={14} />
          <span>{progressText(list.batch)}</span>
          <progress max={Math.max(list.batch.total, 1)} value={list.batch.done} />
        </div>
      )}
      {notice && !list?.batch && (
        <div className="repos-notice" role="status">
          {notice}
        </div>
      )}
      {list && (hiddenRepos.length > 0 || pending.length > 0 || viewingPending) && (
        <div className="repos-chips">
          {(pending.length > 0 || viewingPending) && (
            <FilterChip
              on={viewingPending}
              onClick={() => {
                setShowPending(!viewingPending);
                setShowHidden(false);
              }}
            >
              <FileLock2 size={12} /> 密档待处理 {pending.length}
            </FilterChip>
          )}
          {hiddenRepos.length > 0 && (
            <FilterChip
              on={viewingHidden}
              onClick={() => {
                setShowHidden(!viewingHidden);
                setShowPending(false);
              }}
            >
              <EyeOff size={12} /> 已隐藏 {hiddenRepos.length}
            </FilterChip>
          )}
        </div>
      )}
      {list && !viewingHidden && !viewingPending && notCloned.length > 0 && (
        <div className="repos-banner">
          <span>
            本机还有 {notCloned.length} 个仓库没有 clone，
            {list.groups.length === 0
              ? `默认放到 ${homeRelative(list.root, list.home)}/<名称>`
              : "按分组放到各自的目录，Clone 前可以修改"}
          </span>
          <button className="btn btn-primary btn-sm" disabled={busy} onClick={() => setOpen({ kind: "clone" })}>
            批量 Clone
          </button>
        </div>
      )}
      {!list && !failure && <ShimmerRows rows={4} />}
      {list && list.repos.length === 0 && (
        <EmptyState
          icon={<FolderGit2 size={24} />}
          title="还没有仓库"
          text="扫描这台电脑上已经 clone 的目录，或者手动添加。清单会同步到你的其他电脑。"
          action={
            <button className="btn btn-outline btn-sm" onClick={() => setOpen({ kind: "scan" })}>
              扫描本地目录
            </button>
          }
        />
      )}
      {list && viewingPending && shown.length === 0 && (
        <EmptyState icon={<FileLock2 size={24} />} title="没有符合条件的仓库" />
      )}
      {list && list.repos.length > 0 && !viewingPending && shown.length === 0 && (
        <EmptyState
          icon={<EyeOff size={24} />}
          title="仓库都已在本机隐藏"
          action={
            <button className="btn btn-outline btn-sm" onClick={() => setShowHidden(true)}>
              查看已隐藏的 {hiddenRepos.length} 个
            </button>
          }
        />
      )}
      {list && shown.length > 0 && (
        <div className="repos-list">
          {groupRepos(shown).map((section) => (
            <section key={section.group || "-"} className="repos-section">
              {section.group && <h2 className="repos-group">{section.group}</h2>}
              {section.repos.map((repo) => (
                <RepoRow
                  key={repo.id}
                  repo={repo}
                  home={list.home}
                  busy={busy}
                  onRun={run}
                  onEdit={() => setOpen({ kind: "editor", repo, fromFolder: false })}
                  onHide={(hidden) => setHidden(repo, hidden)}
                  onOpen={(target) => openIn(repo, target)}
                  secrets={secretCounts.get(repo.id)}
                  onSecrets={() => setOpen({ kind: "secrets", repoId: repo.id })}
                />
              ))}
            </section>
          ))}
        </div>
      )}
      {list && (
        <>
          <RepoEditorDialog
            open={open.kind === "editor"}
            onOpenChange={(o) => !o && close()}
            repo={open.kind === "editor" && open.repo ? (list.repos.find((r) => r.id === open.repo?.id) ?? null) : null}
            fromFolder={open.kind === "editor" && open.fromFolder}
            groups={list.groups}
            defaultGroupId=""
            root={list.root}
          />
          <RepoScanDialog
            open={open.kind === "scan"}
            onOpenChange={(o) => !o && close()}
            home={list.home}
            root={list.root}
            groups={list.groups}
          />
          <BatchCloneDialog
            open={open.kind === "clone"}
            onOpenChange={(o) => !o && close()}
            repos={notCloned}
            groups={list.groups}
            root={list.root}
            home={list.home}
            onStart={(root, changed) => void cloneBatch(root, changed)}
          />
          {open.kind === "secrets" && list.repos.some((r) => r.id === open.repoId) && (
            <SecretFilesPanel
              open
              onOpenChange={(o) => !o && close()}
              repo={list.repos.find((r) => r.id === open.repoId) as RepoRecord}
            />
          )}
        </>
      )}
    </div>
  );
}

function RepoRow(props: {
  repo: RepoRecord;
  home: string;
  busy: boolean;
  onRun: (op: RepoOp, ids: string[]) => void;
  onEdit: () => void;
  onHide: (hidden: boolean) => void;
  onOpen: (target: RepoOpenTarget) => void;
  secrets: SecretCounts | undefined;
  onSecrets: () => void;
}) {
  const { repo, secrets } = props;
  const usable = repo.state === "ok";
  const behind = repo.status?.behind ?? 0;
  return (
    <div className="repo-row" data-repo={repo.name}>
      <div className="repo-main">
        <div className="repo-name">
          <button className="repo-name-button" onClick={props.onEdit}>
            {repo.name}
          </button>
          {secrets && <SecretBadge counts={secrets} onClick={props.onSecrets} />}
          {behind > 0 && (
            <Chip tone="blue" small>
              {behind} 个新提交
            </Chip>
          )}
        </div>
        <Tip text={repo.url}>
          <div className="repo-url">
            {repo.url}
          </div>
        </Tip>
        <div className="repo-path">
          {repo.local_path
            ? homeRelative(repo.local_path, props.home)
            : repo.clone_target
              ? `未 clone · 将放到 ${homeRelative(repo.clone_target, props.home)}`
              : "名称无法用作目录名"}
        </div>
      </div>
      <div className="repo-state">
        <div className="repo-status">{statusText(repo)}</div>
        {repo.running ? (
          <div className="repo-running">
            <Spinner size={12} /> 正在 {kOpLabels[repo.running]}
          </div>
        ) : (
          repo.last_op && (
            <Chip tone={outcomeTone(repo.last_op.outcome)} small>
              {kOpLabels[repo.last_op.op]}：{outcomeText(repo.last_op.outcome)}
            </Chip>
          )
        )}
      </div>
      <div className="repo-actions">
        {repo.local_path ? (
          <>
            <button className="btn btn-outline btn-sm" disabled={props.busy || !!repo.running} onClick={() => props.onRun("fetch", [repo.id])}>
              Fetch
            </button>
            <button className="btn btn-outline btn-sm" disabled={props.busy || !!repo.running} onClick={() => props.onRun("pull", [repo.id])}>
              Pull
            </button>
            <Tip text="在终端中打开">
              <button className="icon-btn" aria-label="在终端中打开" disabled={!usable} onClick={() => props.onOpen("terminal")}>
                <Terminal size={14} />
              </button>
            </Tip>
            <Tip text="用 VS Code 打开">
              <button className="icon-btn" aria-label="用 VS Code 打开" disabled={!usable} onClick={() => props.onOpen("editor")}>
                <Code2 size={14} />
              </button>
            </Tip>
            <Tip text="在文件管理器中显示">
              <button className="icon-btn" aria-label="在文件管理器中显示" onClick={() => props.onOpen("folder")}>
                <FolderOpen size={14} />
              </button>
            </Tip>
          </>
        ) : (
          <button
            className="btn btn-primary btn-sm"
            disabled={props.busy || !!repo.running || !repo.clone_target}
            onClick={() => props.onRun("clone", [repo.id])}
          >
            Clone
          </button>
        )}
        <Menu
          label="更多"
          trigger={(show) => (
            <button className="icon-btn" aria-label="更多" onClick={show}>
              <MoreHorizontal size={14} />
            </button>
          )}
          entries={[
            { kind: "item", label: "编辑", onSelect: props.onEdit },
            { kind: "item", label: secrets ? `密档（${secrets.total}）` : "密档…", onSelect: props.onSecrets },
            { kind: "separator" },
            repo.hidden
              ? { kind: "item", label: "取消隐藏", onSelect: () => props.onHide(false) }
              : { kind: "item", label: "在本机隐藏", onSelect: () => props.onHide(true) },
          ]}
        />
      </div>
    </div>
  );
}

// The repository's secret files: those waiting for the user in red, else how many are tracked.
function SecretBadge(props: { counts: SecretCounts; onClick: () => void }) {
  const { total, attention } = props.counts;
  const text = attention > 0 ? `${attention} 个密档待处理` : `${total} 个密档`;
  return (
    <Tip text={text}>
      <button
        className={"repo-secret-badge" + (attention > 0 ? " attention" : "")}
        aria-label={text}
        onClick={props.onClick}
      >
        <FileLock2 size={11} /> {attention > 0 ? attention : total}
      </button>
    </Tip>
  );
}
