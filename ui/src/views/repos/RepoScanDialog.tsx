// Scanning a local folder for working copies and adding them to the list: new repositories are
// created with their folder, listed ones only get this device's folder.
import { useEffect, useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { RepoGroupRow, ScannedRepo } from "../../api/types";
import { Alert, Chip, Spinner } from "../../components/basics";
import { Dialog } from "../../components/Dialog";
import { Checkbox } from "../../components/inputs";
import { homeRelative } from "../../lib/fields";
import { ImportGroupSelect, importGroupMembers, kAutoGroup } from "./ImportGroupSelect";

type RowState = { tone: "gray" | "green" | "blue" | "brand"; text: string; importable: boolean };

function rowState(row: ScannedRepo): RowState {
  if (!row.remote_url) return { tone: "gray", text: "没有远程地址", importable: false };
  if (row.linked) return { tone: "green", text: "已关联", importable: false };
  if (row.matched_id) return { tone: "blue", text: "已在清单 · 记下本机路径", importable: true };
  return { tone: "brand", text: "新仓库", importable: true };
}

export function RepoScanDialog(props: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  home: string;
  root: string;
  groups: RepoGroupRow[];
}) {
  const { open } = props;
  const [folder, setFolder] = useState<string | null>(null);
  const [rows, setRows] = useState<ScannedRepo[] | null>(null);
  const [chosen, setChosen] = useState<Set<string>>(new Set());
  const [groupMode, setGroupMode] = useState(kAutoGroup);
  const [scanning, setScanning] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!open) return;
    setRows(null);
    setChosen(new Set());
    setError(null);
    setGroupMode(kAutoGroup);
  }, [open]);

  const pick = async () => {
    const start = folder ?? (props.home || props.root);
    try {
      const picked = await call("repo_pick_folder", { title: "选择要扫描的目录", start });
      if (!picked) return;
      setFolder(picked);
      setScanning(true);
      setError(null);
      const found = await call("repo_scan", { root: picked });
      setRows(found);
      setChosen(new Set(found.filter((r) => rowState(r).importable).map((r) => r.path)));
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setScanning(false);
    }
  };

  const selected = (rows ?? []).filter((r) => rowState(r).importable && chosen.has(r.path));
  const submit = async () => {
    setSaving(true);
    setError(null);
    try {
      const entries = selected.map((r) => ({
        name: r.matched_name ?? r.name,
        url: r.remote_url ?? "",
        ...importGroupMembers(groupMode, r.group),
        default_branch: r.branch,
        local_path: r.path,
      }));
      const result = await call("repo_import", { entries });
      toast.success(`新增 ${result.created} 个，关联 ${result.linked} 个`, {
        description: result.skipped > 0 ? `${result.skipped} 个已在清单中且已有本机路径` : undefined,
      });
      props.onOpenChange(false);
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setSaving(false);
    }
  };

  const toggle = (path: string, on: boolean) =>
    setChosen((c) => {
      const next = new Set(c);
      if (on) next.add(path);
      else next.delete(path);
      return next;
    });

  return (
    <Dialog
      open={open}
      onOpenChange={(o) => !saving && props.onOpenChange(o)}
      dirty={rows !== null || undefined}
      title="扫描本地目录"
      description="找出目录下已经 clone 的仓库（最多往下 4 层），加入清单并记下本机路径；清单里已有的只补上路径。"
      width="36rem"
    >
      <div className="repo-scan-folder">
        <span className="repo-scan-path">{folder ? homeRelative(folder, props.home) : "还没有选择目录"}</span>
        <button className="btn btn-outline btn-sm" onClick={() => void pick()} disabled={scanning || saving}>
          {folder ? "换个目录" : "选择目录…"}
        </button>
      </div>
      {error && <Alert>{error}</Alert>}
      {!rows && !scanning && (
        <div className="repo-dialog-note">
          <p>比如选择放代码的 ~/work 或 ~/code。</p>
          <p>不会进入 node_modules、target 等依赖和构建目录。</p>
        </div>
      )}
      {scanning && (
        <div className="repo-dialog-note">
          <Spinner size={14} /> 正在扫描…
        </div>
      )}
      {rows && !scanning && rows.length === 0 && <div className="repo-dialog-note">这个目录下没有找到 git 仓库</div>}
      {rows && !scanning && rows.length > 0 && (
        <ul className="repo-pick-list">
          {rows.map((r) => {
            const state = rowState(r);
            return (
              <li key={r.path} className="repo-pick-row" data-path={r.path}>
                <Checkbox
                  checked={r.linked || chosen.has(r.path)}
                  onCheckedChange={(v) => state.importable && toggle(r.path, v)}
                />
                <div className="repo-pick-main">
                  <div className="repo-pick-name">
                    {r.matched_name ?? r.name}
                    {r.group && <span className="repo-pick-owner">{r.group}</span>}
                  </div>
                  <div className="repo-pick-path">{homeRelative(r.path, props.home)}</div>
                </div>
                <Chip tone={state.tone} small>
                  {state.text}
                </Chip>
              </li>
            );
          })}
        </ul>
      )}
      <div className="repo-dialog-foot">
        <span className="repo-dialog-hint">分组只用于新加入清单的仓库，已在清单里的不变。</span>
        <ImportGroupSelect groups={props.groups} value={groupMode} onChange={setGroupMode} />
        <div className="repo-dialog-buttons">
          <button className="btn btn-outline btn-sm" onClick={() => props.onOpenChange(false)} disabled={saving}>
            取消
          </button>
          <button className="btn btn-primary btn-sm" onClick={() => void submit()} disabled={saving || selected.length === 0}>
            {saving ? "导入中…" : `加入清单 ${selected.length} 个`}
          </button>
        </div>
      </div>
    </Dialog>
  );
}
