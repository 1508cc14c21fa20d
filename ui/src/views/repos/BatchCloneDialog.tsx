// Cloning several repositories at once: the root, each group's folder on this device, and
// where every repository will land, before the batch starts.
import { useEffect, useState } from "react";
import type { RepoGroupRow, RepoRecord } from "../../api/types";
import { Dialog } from "../../components/Dialog";
import { homeRelative, joinPath } from "../../lib/fields";
import { call } from "../../api/commands";

export function BatchCloneDialog(props: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  repos: RepoRecord[];
  groups: RepoGroupRow[];
  root: string;
  home: string;
  onStart: (root: string, changedDirs: { id: string; dir: string | null }[]) => void;
}) {
  const { open, root: listRoot, groups } = props;
  const [root, setRoot] = useState("");
  const [dirs, setDirs] = useState<Record<string, string>>({});

  useEffect(() => {
    if (!open) return;
    setRoot(listRoot);
    setDirs(Object.fromEntries(groups.map((g) => [g.id, g.dir ?? ""])));
  }, [open, listRoot, groups]);

  const batchGroups = groups
    .map((g) => ({ group: g, count: props.repos.filter((r) => r.group_id === g.id).length }))
    .filter((x) => x.count > 0);
  const groupBase = (g: RepoGroupRow) => dirs[g.id]?.trim() || joinPath(root.trim(), g.name);
  const target = (r: RepoRecord) => {
    const g = groups.find((x) => x.id === r.group_id);
    return joinPath(g ? groupBase(g) : root.trim(), r.name);
  };

  const choose = async (title: string, start: string, set: (v: string) => void) => {
    const picked = await call("repo_pick_folder", { title, start }).catch(() => null);
    if (picked) set(picked);
  };

  const start = () => {
    const changed = batchGroups
      .map(({ group }) => ({ id: group.id, dir: dirs[group.id]?.trim() || null, stored: group.dir }))
      .filter((g) => g.dir !== g.stored)
      .map(({ id, dir }) => ({ id, dir }));
    props.onOpenChange(false);
    props.onStart(root.trim(), changed);
  };

  return (
    <Dialog
      open={open}
      onOpenChange={props.onOpenChange}
      dirty={root !== listRoot || groups.some((g) => (dirs[g.id] ?? "") !== (g.dir ?? ""))}
      title={`批量 Clone ${props.repos.length} 个仓库`}
      description="未分组的仓库放到 <根目录>/<名称>，分组里的放到<分组目录>/<名称>。目标目录已存在时：是同一个仓库就直接关联，否则跳过。"
      width="36rem"
    >
      <div className="field">
        <span className="field-label">根目录</span>
        <div className="repo-path-field">
          <input className="input mono" aria-label="根目录" value={root} onChange={(e) => setRoot(e.target.value)} />
          <button className="btn btn-outline btn-sm" onClick={() => void choose("选择仓库根目录", root, setRoot)}>
            选择…
          </button>
        </div>
        {root.trim() !== listRoot && <span className="field-note">会同时设为本机的默认根目录</span>}
      </div>
      {batchGroups.length > 0 && (
        <div className="field">
          <span className="field-label">分组目录 · 只保存在这台电脑，留空放在根目录下</span>
          {batchGroups.map(({ group, count }) => (
            <div key={group.id} className="repo-group-dir">
              <span className="repo-group-dir-name">
                {group.name} <span className="repo-dialog-hint">{count}</span>
              </span>
              <input
                className="input mono"
                aria-label={`「${group.name}」的目录`}
                placeholder={homeRelative(joinPath(root.trim(), group.name), props.home)}
                value={dirs[group.id] ?? ""}
                onChange={(e) => setDirs((d) => ({ ...d, [group.id]: e.target.value }))}
              />
              <button
                className="btn btn-outline btn-sm"
                onClick={() =>
                  void choose(`选择「${group.name}」的目录`, groupBase(group), (v) =>
                    setDirs((d) => ({ ...d, [group.id]: v })),
                  )
                }
              >
                选择…
              </button>
            </div>
          ))}
        </div>
      )}
      <ul className="repo-targets">
        {props.repos.map((r) => (
          <li key={r.id} className="mono">
            {homeRelative(target(r), props.home)}
          </li>
        ))}
      </ul>
      <div className="repo-dialog-buttons">
        <button className="btn btn-outline btn-sm" onClick={() => props.onOpenChange(false)}>
          取消
        </button>
        <button className="btn btn-primary btn-sm" onClick={start} disabled={root.trim() === "" || props.repos.length === 0}>
          开始 Clone
        </button>
      </div>
    </Dialog>
  );
}
