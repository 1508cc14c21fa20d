// The filters of the items page: group chips with their counts, the facet chips of the
// group-filtered items, and the local current group.
import type { ItemSummary } from "../api/types";
import type { GroupView } from "../api/types";
import { groupOf } from "./groups";
import { providerLabel } from "./items";

// The group filter: every group, one group by id, or the common keys.
export type GroupFilter = { kind: "all" } | { kind: "group"; id: string } | { kind: "common" };

export function groupCounts(items: ItemSummary[], groups: GroupView[]): { byGroup: Map<string, number>; common: number } {
  const byGroup = new Map<string, number>(groups.map((g) => [g.id, 0]));
  let common = 0;
  for (const item of items) {
    const group = groupOf(groups, item.group_id);
    if (group) byGroup.set(group.id, (byGroup.get(group.id) ?? 0) + 1);
    else common++;
  }
  return { byGroup, common };
}

export function filterByGroup(items: ItemSummary[], groups: GroupView[], filter: GroupFilter): ItemSummary[] {
  if (filter.kind === "all") return items;
  if (filter.kind === "common") return items.filter((i) => !groupOf(groups, i.group_id));
  return items.filter((i) => groupOf(groups, i.group_id)?.id === filter.id);
}

export interface Facet {
  value: string;
  label: string;
  count: number;
}

const kOtherProvider = "其他";

// The values one item counts under: its provider (missing: "其他") for API keys, its tags
// for notes.
export function facetValues(type: string, item: ItemSummary): string[] {
  if (type === "api_key") return [item.provider?.trim() ? item.provider.trim().toLowerCase() : kOtherProvider];
  return item.tags ?? [];
}

// The facet chips, largest count first; none unless there is more than one distinct value.
export function facetsOf(type: string, items: ItemSummary[]): Facet[] {
  const counts = new Map<string, number>();
  for (const item of items) for (const v of facetValues(type, item)) counts.set(v, (counts.get(v) ?? 0) + 1);
  if (counts.size < 2) return [];
  const label = (v: string) => (type === "api_key" ? providerLabel(v) || v : `#${v}`);
  return [...counts.entries()]
    .map(([value, count]) => ({ value, label: label(value), count }))
    .sort((a, b) => b.count - a.count);
}

export function filterByFacet(type: string, items: ItemSummary[], facet: string | null): ItemSummary[] {
  if (facet === null) return items;
  return items.filter((i) => facetValues(type, i).includes(facet));
}

// The current group of this computer: the stored one while it exists, else none (common only).
export function currentGroupOf(groups: GroupView[], stored: unknown): GroupView | null {
  return typeof stored === "string" ? groupOf(groups, stored) : null;
}

// The field an item's copy and reveal use, in its list row and in the quick panel; null when it
// has none.
export function mainFieldOf(item: Pick<ItemSummary, "type" | "note">): string | null {
  switch (item.type) {
    case "api_key":
      return "key";
    case "note":
      return item.note?.format === "password_list" ? null : "body";
    case "ssh_key":
      return "public_key";
    case "gpg_key":
      return "private_key";
    default:
      return null;
  }
}

const kFormatLabels: Record<string, string> = { plain: "纯文本", markdown: "Markdown", password_list: "密码清单" };

// The second line of a note's row: its subtitle, else its tags, else its format.
export function noteLine(item: ItemSummary): string {
  if (item.subtitle) return item.subtitle;
  if (item.tags?.length) return item.tags.map((t) => `#${t}`).join(" ");
  return kFormatLabels[item.note?.format ?? ""] ?? "笔记";
}
