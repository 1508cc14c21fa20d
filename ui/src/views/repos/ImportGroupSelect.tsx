// Where imported repositories go: the group named like their account or organisation, no
// group, or one chosen group.
import type { RepoGroupRow } from "../../api/types";

export const kAutoGroup = "__auto__";
const kNoGroup = "__none__";

// The group members of one import row for the chosen mode: a group name in the automatic mode
// (when the row has an owner), a group id for a chosen group, nothing without a group.
export function importGroupMembers(mode: string, owner: string): { group?: string; group_id?: string } {
  if (mode === kAutoGroup) return owner ? { group: owner } : {};
  if (mode === kNoGroup) return {};
  return { group_id: mode };
}

export function ImportGroupSelect(props: { groups: RepoGroupRow[]; value: string; onChange: (v: string) => void }) {
  return (
    <label className="repo-import-group">
      放到
      <select className="input select" value={props.value} onChange={(e) => props.onChange(e.target.value)}>
        <option value={kAutoGroup}>按账号 / 组织分组</option>
        <option value={kNoGroup}>不分组</option>
        {props.groups.map((g) => (
          <option key={g.id} value={g.id}>
            {g.name}
          </option>
        ))}
      </select>
    </label>
  );
}
