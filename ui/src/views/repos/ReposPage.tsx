// The repositories page: every repository with this device's clone state, clone, fetch and pull
// as batches with their progress, and the status refresh.
import "./repos.css";
import { FolderGit2, RefreshCw } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { RepoBatchEvent, RepoList, RepoOp, RepoRecord, RepoState } from "../../api/types";
import { Alert, Chip, EmptyState, PageHeader, ShimmerRows, Spinner } from "../../components/basics";
import {
  groupRepos, kOpLabels, outcomeText, outcomeTone, progressText, statusText, summaryText,
} from "../../lib/repos";
import { useEvent, useLatestLoad } from "../../stores/useEvent";
import type { PageFocus } from "../shell/UnbuiltPage";

export function ReposPage(props: PageFocus) {
  const [list, setList] = useState<RepoList | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [starting, setStarting] = useState(false);

  const { focusId, onFocusHandled } = props;
  useEffect(() => {
    if (focusId) onFocusHandled();
  }, [focusId, onFocusHandled]);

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

  const run = (op: RepoOp, ids: string[] | null) => {
    setStarting(true);
    setNotice(null);
    call("repo_run", { op, ids, root: null }).then(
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

  const visible = list ? list.repos.filter((r) => !r.hidden) : [];
  const busy = starting || (!!list?.batch && !list.batch.background);
  const uncloned = visible.filter((r) => !r.local_path).length;
  const cloned = visible.length - uncloned;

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
            <button className="btn btn-primary btn-sm" onClick={() => run("clone", null)} disabled={busy || uncloned === 0}>
              {uncloned > 0 ? `Clone 未 clone 的 ${uncloned} 个` : "都已 clone"}
            </button>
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
      {!list && !failure && <ShimmerRows rows={4} />}
      {list && visible.length === 0 && (
        <EmptyState
          icon={<FolderGit2 size={24} />}
          title="还没有仓库"
          text="仓库条目同步到本机后会出现在这里。"
        />
      )}
      {list && visible.length > 0 && (
        <div className="repos-list">
          {groupRepos(visible).map((section) => (
            <section key={section.group || "-"} className="repos-section">
              {section.group && <h2 className="repos-group">{section.group}</h2>}
              {section.repos.map((repo) => (
                <RepoRow key={repo.id} repo={repo} busy={busy} onRun={run} />
              ))}
            </section>
          ))}
        </div>
      )}
    </div>
  );
}

function RepoRow(props: { repo: RepoRecord; busy: boolean; onRun: (op: RepoOp, ids: string[]) => void }) {
  const { repo } = props;
  const behind = repo.status?.behind ?? 0;
  return (
    <div className="repo-row" data-repo={repo.name}>
      <div className="repo-main">
        <div className="repo-name">
          {repo.name}
          {behind > 0 && (
            <Chip tone="blue" small>
              {behind} 个新提交
            </Chip>
          )}
        </div>
        <div className="repo-url" title={repo.url}>
          {repo.url}
        </div>
        <div className="repo-path">{repo.local_path ?? repo.clone_target ?? "名称无法用作目录名"}</div>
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
      </div>
    </div>
  );
}
