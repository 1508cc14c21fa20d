// Editing the groups of one kind at once: rename in place, remove, add; for repositories also
// each group's folder on this computer. Save sends deletions first, then renames and creations
// in row order; the first failure stops and stays in the dialog.
import { FolderOpen, Plus, Trash2 } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { call } from "../api/commands";
import { errorMessage } from "../api/errors";
import type { GroupKind } from "../api/types";
import { homeRelative, joinPath } from "../lib/fields";
import { kGroupKinds, planGroupSave, removalNote, removedGroups, type GroupRow } from "../lib/groups";
import { Alert } from "./basics";
import { Dialog } from "./Dialog";
import { Tip } from "./Tip";
import { useBusy } from "./useBusy";
import "./GroupManagerDialog.css";

export interface ManagedGroup {
  id: string;
  name: string;
  count: number;
  dir?: string | null;
}

// The folders of repository groups on this computer: the root and home the hints are shown
// against, the folder picker, and storing a group's folder.
export interface GroupFolders {
  root: string;
  home: string;
  pick: (title: string, start: string | null) => Promise<string | null>;
  setDir: (id: string, dir: string | null) => Promise<unknown>;
}

let rowSerial = 0;
const nextKey = () => `row-${++rowSerial}`;

function rowsOf(groups: ManagedGroup[]): GroupRow[] {
  return groups.map((g) => ({ key: nextKey(), id: g.id, name: g.name, dir: g.dir ?? "" }));
}

// The rows as the user edits them, without the keys the list draws them by.
const rowsText = (rows: GroupRow[]) => JSON.stringify(rows.map(({ id, name, dir }) => [id, name, dir]));

export function GroupManagerDialog(props: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  kind: GroupKind;
  groups: ManagedGroup[];
  folders?: GroupFolders;
}) {
  const { kind, groups, folders: dirs } = props;
  const texts = kGroupKinds[kind];
  const withDirs = dirs !== undefined;
  const [rows, setRows] = useState<GroupRow[]>([]);
  const [error, setError] = useState<string | null>(null);
  const { busy, run } = useBusy();
  const focusKey = useRef<string | null>(null);

  useEffect(() => {
    if (!props.open) return;
    setRows(rowsOf(groups));
    setError(null);
    // The rows are copied when the dialog opens, not on every change of the list behind it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.open]);

  const setRow = (key: string, patch: Partial<GroupRow>) =>
    setRows((rs) => rs.map((r) => (r.key === key ? { ...r, ...patch } : r)));

  const removed = removedGroups(groups, rows);
  const removedCount = removed.reduce((n, g) => n + (groups.find((x) => x.id === g.id)?.count ?? 0), 0);
  const shown = (p: string) => (dirs ? homeRelative(p, dirs.home) : p);
  const dirPrompt = (name: string) =>
    dirs ? shown(joinPath(dirs.root, name.trim() || "<分组名>")) : "<分组名>";

  const pick = (row: GroupRow) => {
    const start = row.dir.trim() || (dirs ? joinPath(dirs.root, row.name.trim()) : "");
    dirs?.pick(`选择「${row.name.trim() || "新分组"}」的目录`, start || null).then(
      (picked) => picked && setRow(row.key, { dir: picked }),
      (e) => setError(errorMessage(e)),
    );
  };

  const save = async () => {
    const plan = planGroupSave(groups, rows, withDirs);
    if (!plan.ok) {
      setError(plan.message);
      return;
    }
    await run(async () => {
      setError(null);
      const created = new Map<string, string>();
      for (const op of plan.ops) {
        if (op.op === "delete") await call("group_delete", { id: op.id });
        else if (op.op === "rename") await call("group_rename", { id: op.id, name: op.name });
        else if (op.op === "create") created.set(op.row, await call("group_create", { kind, name: op.name }));
        else await dirs?.setDir(op.id ?? created.get(op.row) ?? "", op.dir);
      }
      toast.success("分组已保存");
      props.onOpenChange(false);
    }, (e) => setError(errorMessage(e)));
  };

  const description = withDirs
    ? `分组名同步到你的其他电脑；目录只保存在这台电脑，留空时放在 ${dirs ? shown(dirs.root) : ""}/<分组名>。改目录只影响还没 clone 的仓库。`
    : "分组名同步到你的其他电脑。一个 Key 只属于一个组，不入组的是公用；使用时取“当前组 ∪ 公用”，同名以当前组为准。";

  return (
    <Dialog
      open={props.open}
      onOpenChange={(o) => !busy && props.onOpenChange(o)}
      title={texts.title}
      description={description}
      width={withDirs ? "36rem" : "28rem"}
      dirty={rowsText(rows) !== rowsText(rowsOf(groups))}
    >
      <div className="group-rows">
        {rows.length === 0 && <p className="muted">还没有分组。</p>}
        {rows.map((row) => {
          const count = row.id ? groups.find((g) => g.id === row.id)?.count : undefined;
          return (
            <div className="group-row" key={row.key}>
              <input
                className="input"
                aria-label="分组名"
                value={row.name}
                autoFocus={focusKey.current === row.key}
                onChange={(e) => setRow(row.key, { name: e.target.value })}
              />
              {withDirs && (
                <>
                  <input
                    className="input mono"
                    aria-label="目录"
                    value={row.dir}
                    placeholder={dirPrompt(row.name)}
                    onChange={(e) => setRow(row.key, { dir: e.target.value })}
                  />
                  <button type="button" className="btn btn-outline btn-sm" onClick={() => pick(row)}>
                    <FolderOpen size={13} /> 选择…
                  </button>
                </>
              )}
              {count !== undefined && (
                <Tip text="组里的条目数">
                  <span className="group-count">
                    {count}
                  </span>
                </Tip>
              )}
              <Tip text="删除分组">
                <button
                  type="button"
                  className="icon-btn"
                  aria-label="删除分组"
                  onClick={() => setRows((rs) => rs.filter((r) => r.key !== row.key))}
                >
                  <Trash2 size={14} />
                </button>
              </Tip>
            </div>
          );
        })}
        <button
          type="button"
          className="btn btn-outline btn-sm"
          onClick={() => {
            const key = nextKey();
            focusKey.current = key;
            setRows((rs) => [...rs, { key, id: null, name: "", dir: "" }]);
          }}
        >
          <Plus size={13} /> 新建分组
        </button>
      </div>
      {removed.length > 0 && <Alert tone="amber">{removalNote(kind, removed, removedCount)}</Alert>}
      {error && <Alert>{error}</Alert>}
      <div className="dialog-footer">
        <button className="btn btn-outline" onClick={() => props.onOpenChange(false)} disabled={busy}>
          取消
        </button>
        <button className="btn btn-primary" onClick={save} disabled={busy}>
          {busy ? "保存中…" : "保存"}
        </button>
      </div>
    </Dialog>
  );
}
