// The secret files of one repository in a dialog: the tracked files with their state and the
// action each state offers, adding files from a scan or by hand, and comparing versions to
// resolve a difference. The list follows the back end's passes through its events.
import "./secrets.css";
import { ArrowLeft, FileLock2, MoreHorizontal, Plus, Search } from "lucide-react";
import { useEffect, useState, type ReactNode } from "react";
import { call } from "../../api/commands";
import type { RepoRecord, SecretFileRecord } from "../../api/types";
import { Chip, Spinner } from "../../components/basics";
import { ConfirmDialog, Dialog } from "../../components/Dialog";
import { Menu } from "../../components/Menu";
import { useBusy } from "../../components/useBusy";
import { relativeTime } from "../../lib/format";
import {
  canCompare, scopeLabel, secretAction, secretSize, secretStateLabel, type SecretAction,
} from "../../lib/secrets";
import { useSecretList } from "../../stores/secretList";
import { SecretAddView } from "./SecretAddView";
import { SecretDiffView } from "./SecretDiffView";
import { runSecretAction } from "./runAction";
import { Tip } from "../../components/Tip";

type View = { kind: "list" } | { kind: "add" } | { kind: "diff"; id: string };

// A view's title with the way back to the list.
function ViewTitle(props: { onBack?: () => void; children: ReactNode }) {
  return (
    <span className="secret-title">
      {props.onBack && (
        <Tip text="返回">
          <button type="button" className="icon-btn" aria-label="返回" onClick={props.onBack}>
            <ArrowLeft size={15} />
          </button>
        </Tip>
      )}
      {props.children}
    </span>
  );
}

export function SecretFilesPanel(props: { repo: RepoRecord; open: boolean; onOpenChange: (open: boolean) => void }) {
  const { repo, open } = props;
  const [view, setView] = useState<View>({ kind: "list" });
  const [auto, setAuto] = useState(true);
  const { files } = useSecretList(open ? repo.id : null);

  // Each opening starts at the list and asks for a pass, so the states shown are fresh.
  useEffect(() => {
    if (!open) return;
    setView({ kind: "list" });
    let live = true;
    call("get_settings").then(
      (s) => live && setAuto(s.secret_auto),
      () => undefined,
    );
    call("secret_check").catch(() => undefined);
    return () => {
      live = false;
    };
  }, [open, repo.id]);

  const cloned = !!repo.local_path && repo.state === "ok";
  const back = () => setView({ kind: "list" });

  let title: ReactNode;
  let description: ReactNode;
  let body: ReactNode;
  if (view.kind === "add") {
    title = <ViewTitle onBack={back}>添加密档</ViewTitle>;
    description =
      "按设置里的文件名模式找出没有被 git 跟踪的文件（不进入 node_modules、target 等目录）。没被 .gitignore 忽略的，添加时会写进本机的 .git/info/exclude，防止误提交。";
    body = <SecretAddView repoId={repo.id} onDone={back} />;
  } else if (view.kind === "diff") {
    const file = files?.find((f) => f.id === view.id) ?? null;
    const other = file?.conflict ? (file.conflict.edited_on ?? "另一台电脑") : null;
    title = <ViewTitle onBack={back}>{file ? <span className="mono">{file.path}</span> : "处理冲突"}</ViewTitle>;
    description = !file
      ? undefined
      : other
        ? `两台电脑各改了一版：保险库里是较新的一版，${other} 的那版留作冲突版本。选定一版后，保险库和这台电脑的文件都改成它。`
        : "本机文件和保险库的版本不同。选定一版后，两边都改成它。";
    body = file ? (
      <SecretDiffView file={file} otherName={other ?? "另一台电脑"} onDone={back} />
    ) : (
      <>
        <p className="secret-note">这个密档已经不在了</p>
        <div className="dialog-footer">
          <button className="btn btn-outline btn-sm" onClick={back}>
            返回
          </button>
        </div>
      </>
    );
  } else {
    title = <ViewTitle>密档 · {repo.name}</ViewTitle>;
    description =
      "git 不管理的 .env、证书等文件。内容加密存进保险库；多机的会写到每台 clone 了这个仓库的电脑，本机的只写回这台，其他电脑上只作备份。";
    body = (
      <SecretListView
        files={files}
        auto={auto}
        cloned={cloned}
        onAdd={() => setView({ kind: "add" })}
        onDiff={(id) => setView({ kind: "diff", id })}
        onClose={() => props.onOpenChange(false)}
      />
    );
  }

  return (
    <Dialog open={open} onOpenChange={props.onOpenChange} title={title} description={description} width="760px">
      <div className="secret-panel">{body}</div>
    </Dialog>
  );
}

function SecretListView(props: {
  files: SecretFileRecord[] | null;
  auto: boolean;
  cloned: boolean;
  onAdd: () => void;
  onDiff: (id: string) => void;
  onClose: () => void;
}) {
  const { files, auto, cloned } = props;
  const [untracking, setUntracking] = useState<SecretFileRecord | null>(null);
  const { busy, run } = useBusy();

  const untrack = (file: SecretFileRecord) =>
    run(async () => {
      if (await runSecretAction(call("secret_untrack", { id: file.id }), `已停止跟踪 ${file.path}`)) setUntracking(null);
    });

  return (
    <>
      <p className="secret-mode">
        {auto
          ? "自动双向同步：本机改动自动存进保险库，保险库有新版本自动写入本机；冲突时停下等你选。"
          : "手动同步：有改动时在这里点保存或写入。可在设置 → 仓库里开启自动同步。"}
      </p>
      {!cloned && <p className="secret-note warn">本机还没有 clone 这个仓库。clone 之后，多机密档会自动写进去。</p>}
      {!files && (
        <div className="secret-note">
          <Spinner size={14} /> 正在读取…
        </div>
      )}
      {files && files.length === 0 && (
        <div className="secret-empty">
          <p className="secret-empty-title">还没有跟踪任何密档。</p>
          <p className="secret-note">扫描仓库，找出被 .gitignore 忽略的 .env、*.pem 等文件。</p>
          <button className="btn btn-primary btn-sm" disabled={!cloned} onClick={props.onAdd}>
            <Search size={14} /> 扫描候选文件
          </button>
        </div>
      )}
      {files && files.length > 0 && (
        <ul className="secret-list">
          {files.map((f) => (
            <SecretFileRow key={f.id} file={f} auto={auto} onDiff={() => props.onDiff(f.id)} onUntrack={() => setUntracking(f)} />
          ))}
        </ul>
      )}
      <div className="dialog-footer">
        {files && files.length > 0 && (
          <button className="btn btn-outline btn-sm secret-add" disabled={!cloned} onClick={props.onAdd}>
            <Plus size={14} /> 添加密档
          </button>
        )}
        <button className="btn btn-outline btn-sm" onClick={props.onClose}>
          关闭
        </button>
      </div>
      <ConfirmDialog
        open={untracking !== null}
        onOpenChange={(o) => !o && !busy && setUntracking(null)}
        title={`停止跟踪 ${untracking?.path ?? ""}？`}
        description="所有电脑都不再同步这个文件，磁盘上已有的文件保留不动。保险库里的内容进回收站，可以恢复。"
        action="停止跟踪"
        destructive
        busy={busy}
        onConfirm={() => untracking && void untrack(untracking)}
      />
    </>
  );
}

function SecretFileRow(props: { file: SecretFileRecord; auto: boolean; onDiff: () => void; onUntrack: () => void }) {
  const { file, auto } = props;
  const [running, setRunning] = useState(false);
  const state = secretStateLabel(file, auto);
  const action = secretAction(file, auto);

  const run = (a: SecretAction) => {
    if (a.kind === "diff") return props.onDiff();
    const command =
      a.kind === "resolve"
        ? call("secret_resolve", { id: file.id, choice: a.choice })
        : a.kind === "claim"
          ? call("secret_set_scope", { id: file.id, scope: "device" })
          : call("secret_exclude", { id: file.id });
    setRunning(true);
    void runSecretAction(command, a.done).then(() => setRunning(false));
  };
  const setScope = (scope: "all" | "device") => {
    const done = scope === "device" ? "已改为本机：其他电脑不再写入" : "已改为多机";
    void runSecretAction(call("secret_set_scope", { id: file.id, scope }), done);
  };

  const meta = [secretSize(file.size)];
  if (file.edited_on) meta.push(`${file.edited_on} 修改`);
  meta.push(relativeTime(file.updated_at));
  if (file.conflict) meta.push(`另一版来自 ${file.conflict.edited_on ?? "其他电脑"}`);

  return (
    <li className="secret-row" data-path={file.path}>
      <span className={`badge secret-icon tone-${file.scope === "all" ? "brand" : "violet"}`} aria-hidden>
        <FileLock2 size={15} />
      </span>
      <div className="secret-row-main">
        <div className="secret-row-name">
          <span className="mono secret-path">{file.path}</span>
          <Chip tone={file.scope === "all" ? "brand" : "violet"} small>
            {scopeLabel(file)}
          </Chip>
        </div>
        <div className="secret-row-meta">{meta.join(" · ")}</div>
        {file.state?.kind === "blocked" && file.state.reason && (
          <div className="secret-row-reason">{file.state.reason}</div>
        )}
      </div>
      <Chip tone={state.tone} small>
        {state.text}
      </Chip>
      {action && (
        <button
          className={"btn btn-sm " + (action.kind === "diff" ? "btn-primary" : "btn-outline")}
          disabled={running}
          onClick={() => run(action)}
        >
          {action.label}
        </button>
      )}
      <Menu
        label="更多"
        trigger={
          <button className="icon-btn" aria-label="更多">
            <MoreHorizontal size={14} />
          </button>
        }
        entries={[
          file.scope === "all"
            ? { kind: "item", label: "改为本机", onSelect: () => setScope("device") }
            : { kind: "item", label: "改为多机", onSelect: () => setScope("all") },
          ...(canCompare(file) ? [{ kind: "item" as const, label: "对比版本…", onSelect: props.onDiff }] : []),
          { kind: "separator" },
          { kind: "item", label: "停止跟踪", danger: true, onSelect: props.onUntrack },
        ]}
      />
    </li>
  );
}
