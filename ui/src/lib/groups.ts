// Groups as the pages apply them: the texts of each kind, membership, the rows of the group
// manager and the order of the commands its save sends.
import type { GroupKind, GroupView } from "../api/types";

export interface GroupKindTexts {
  title: string;
  unit: string;
  ungrouped: string;
}

export const kGroupKinds: Record<GroupKind, GroupKindTexts> = {
  repo: { title: "仓库分组", unit: "个仓库", ungrouped: "未分组" },
  api_key: { title: "API Key 分组", unit: "个 Key", ungrouped: "公用" },
  ssh_key: { title: "私钥分组", unit: "把私钥", ungrouped: "公用" },
};

// The group an item belongs to: only a group of the current list; anything else is common.
export function groupOf(groups: GroupView[], groupId: string | null | undefined): GroupView | null {
  if (!groupId) return null;
  return groups.find((g) => g.id === groupId) ?? null;
}

export const kNewGroup = "__new__";

export function resolveGroupChoice(
  value: string,
  newName: string,
): { kind: "none" } | { kind: "id"; id: string } | { kind: "create"; name: string } | { kind: "error"; message: string } {
  if (value !== kNewGroup) return value === "" ? { kind: "none" } : { kind: "id", id: value };
  const name = newName.trim();
  if (name === "") return { kind: "error", message: "请填写新分组的名称" };
  return { kind: "create", name };
}

export interface GroupRow {
  key: string;
  id: string | null;
  name: string;
  dir: string;
}

export interface StoredGroup {
  id: string;
  name: string;
  dir?: string | null;
}

export type GroupOp =
  | { op: "delete"; id: string }
  | { op: "rename"; id: string; name: string }
  | { op: "create"; name: string; row: string }
  | { op: "set_dir"; id: string | null; row: string; dir: string | null };

const lowerName = (name: string) => name.trim().toLowerCase();

// The commands of one save in their order, or the refusal that stops it before any is sent:
// deletions first, then per remaining row its rename or creation and, for repositories, its
// folder.
export function planGroupSave(
  stored: StoredGroup[],
  rows: GroupRow[],
  withDirs: boolean,
): { ok: true; ops: GroupOp[] } | { ok: false; message: string } {
  const remaining = rows.filter((r) => r.id !== null || r.name.trim() !== "");
  if (remaining.some((r) => r.name.trim() === "")) return { ok: false, message: "分组名不能为空" };
  const names = remaining.map((r) => lowerName(r.name));
  if (new Set(names).size !== names.length) return { ok: false, message: "有重名的分组（不区分大小写）" };
  const ops: GroupOp[] = [];
  for (const g of removedGroups(stored, rows)) ops.push({ op: "delete", id: g.id });
  for (const row of remaining) {
    const old = row.id ? stored.find((g) => g.id === row.id) : undefined;
    if (old) {
      if (row.name.trim() !== old.name.trim()) ops.push({ op: "rename", id: old.id, name: row.name.trim() });
    } else {
      ops.push({ op: "create", name: row.name.trim(), row: row.key });
    }
    if (withDirs) {
      const dir = row.dir.trim() === "" ? null : row.dir.trim();
      if (dir !== (old?.dir ?? null)) ops.push({ op: "set_dir", id: old?.id ?? null, row: row.key, dir });
    }
  }
  return { ok: true, ops };
}

export function removedGroups(stored: StoredGroup[], rows: GroupRow[]): StoredGroup[] {
  return stored.filter((g) => !rows.some((r) => r.id === g.id));
}

// The amber note while existing groups are about to be removed.
export function removalNote(kind: GroupKind, removed: StoredGroup[], count: number): string {
  const texts = kGroupKinds[kind];
  const names = removed.map((g) => `「${g.name}」`).join("");
  const repoTail = kind === "repo" ? "，已 clone 的目录不动" : "";
  return `将删除 ${names}：组里的 ${count} ${texts.unit}变成${texts.ungrouped}${repoTail}。分组可以在回收站恢复。`;
}
