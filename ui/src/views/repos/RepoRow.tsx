// One repository of the list: its state on this device, the last operation, its branch and the
// actions that fit it. Clicking the row (or Enter on it) opens the editor; the actions do not.
import {
  Code2, Copy, Download, EyeOff, FileLock2, FolderGit2, FolderOpen, MoreHorizontal, Pencil, RefreshCw, Terminal, Trash2,
} from "lucide-react";
import type { KeyboardEvent, MouseEvent, ReactNode } from "react";
import type { RepoOp, RepoOpenTarget, RepoRecord } from "../../api/types";
import { Menu } from "../../components/Menu";
import { Tip } from "../../components/Tip";
import { homeRelative } from "../../lib/fields";
import { relativeTime } from "../../lib/format";
import { kOpLabels, lastOpShown, outcomeText, outcomeTone, statusChip } from "../../lib/repos";
import type { SecretCounts } from "../../lib/secrets";
import { RepoAheadBehind, RepoBranch, RepoStatusChip } from "../../components/RepoIndicators";

export interface RepoRowActions {
  onRun: (op: RepoOp, repo: RepoRecord) => void;
  onEdit: (repo: RepoRecord) => void;
  onOpen: (repo: RepoRecord, target: RepoOpenTarget) => void;
  onCopy: (text: string, done: string) => void;
  onHide: (repo: RepoRecord, hidden: boolean) => void;
  onDelete: (repo: RepoRecord) => void;
  onSecrets: (repo: RepoRecord) => void;
}

const stop = (e: MouseEvent | KeyboardEvent) => e.stopPropagation();

function IconAction(props: { label: string; disabled?: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <Tip text={props.label}>
      <button className="icon-btn" aria-label={props.label} disabled={props.disabled} onClick={props.onClick}>
        {props.children}
      </button>
    </Tip>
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
        onClick={(e) => {
          e.stopPropagation();
          props.onClick();
        }}
      >
        <FileLock2 size={11} /> {attention > 0 ? attention : total}
      </button>
    </Tip>
  );
}

export function RepoRow(props: {
  repo: RepoRecord;
  home: string;
  now: number;
  secrets: SecretCounts | undefined;
  actions: RepoRowActions;
}) {
  const { repo, actions, secrets } = props;
  const cloned = !!repo.local_path;
  const usable = repo.state === "ok";
  const canRun = usable && !repo.running;
  const tone = statusChip(repo).tone;
  const last = lastOpShown(repo, props.now) ? repo.last_op : null;

  const menu = [
    { kind: "item" as const, label: <><Pencil size={13} /> 编辑</>, onSelect: () => actions.onEdit(repo) },
    {
      kind: "item" as const,
      label: <><FileLock2 size={13} /> {secrets ? `密档（${secrets.total}）` : "密档…"}</>,
      onSelect: () => actions.onSecrets(repo),
    },
    ...(cloned
      ? [{ kind: "item" as const, label: <><RefreshCw size={13} /> Fetch</>, disabled: !canRun, onSelect: () => actions.onRun("fetch", repo) }]
      : []),
    { kind: "item" as const, label: <><Copy size={13} /> 复制远程地址</>, onSelect: () => actions.onCopy(repo.url, "已复制远程地址") },
    ...(cloned
      ? [{ kind: "item" as const, label: <><Copy size={13} /> 复制本地路径</>, onSelect: () => actions.onCopy(repo.local_path ?? "", "已复制本地路径") }]
      : []),
    { kind: "separator" as const },
    repo.hidden
      ? { kind: "item" as const, label: <><EyeOff size={13} /> 取消隐藏</>, onSelect: () => actions.onHide(repo, false) }
      : { kind: "item" as const, label: <><EyeOff size={13} /> 在本机隐藏</>, onSelect: () => actions.onHide(repo, true) },
    { kind: "item" as const, label: <><Trash2 size={13} /> 删除…</>, danger: true, onSelect: () => actions.onDelete(repo) },
  ];

  return (
    <div
      className="repo-row"
      data-repo={repo.name}
      tabIndex={0}
      onClick={() => actions.onEdit(repo)}
      onKeyDown={(e) => {
        if (e.key === "Enter" && e.target === e.currentTarget) actions.onEdit(repo);
      }}
    >
      <span className={`repo-icon tone-${tone}`}>
        <FolderGit2 size={16} aria-hidden />
      </span>
      <div className="repo-main">
        <div className="repo-name">
          <span className="repo-title">{repo.name}</span>
          {repo.group && <span className="repo-group-name">{repo.group}</span>}
          {secrets && <SecretBadge counts={secrets} onClick={() => actions.onSecrets(repo)} />}
          {cloned && !repo.auto_pull && <span className="repo-no-pull">不参与批量 Pull</span>}
        </div>
        <div className="repo-line">
          <span className="repo-path mono">
            {cloned
              ? homeRelative(repo.local_path ?? "", props.home)
              : `未 clone · 将放到 ${homeRelative(repo.clone_target ?? "", props.home)}`}
          </span>
          {repo.error && <span className="repo-error">{repo.error}</span>}
          {last && (
            <span className={`repo-last repo-last-${outcomeTone(last.outcome)}`}>
              {kOpLabels[last.op]} {outcomeText(last.outcome)} · {relativeTime(last.at, props.now)}
            </span>
          )}
        </div>
      </div>
      <div className="repo-state">
        <RepoBranch repo={repo} />
        <RepoAheadBehind repo={repo} />
        <RepoStatusChip repo={repo} />
      </div>
      <div className="repo-actions" onClick={stop} onKeyDown={stop}>
        {cloned && repo.state !== "missing" ? (
          <>
            <IconAction label="Pull" disabled={!canRun} onClick={() => actions.onRun("pull", repo)}>
              <Download size={14} />
            </IconAction>
            <IconAction label="在终端中打开" disabled={!usable} onClick={() => actions.onOpen(repo, "terminal")}>
              <Terminal size={14} />
            </IconAction>
            <IconAction label="用 VS Code 打开" disabled={!usable} onClick={() => actions.onOpen(repo, "editor")}>
              <Code2 size={14} />
            </IconAction>
            <IconAction label="在文件管理器中显示" onClick={() => actions.onOpen(repo, "folder")}>
              <FolderOpen size={14} />
            </IconAction>
          </>
        ) : (
          <button
            className="btn btn-outline btn-sm"
            disabled={!!repo.running || !repo.url}
            onClick={() => actions.onRun("clone", repo)}
          >
            {cloned ? "重新 Clone" : "Clone"}
          </button>
        )}
        <Menu
          label="更多"
          trigger={
            <button className="icon-btn" aria-label="更多">
              <MoreHorizontal size={14} />
            </button>
          }
          entries={menu}
        />
      </div>
    </div>
  );
}
