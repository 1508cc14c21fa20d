// Where imported repositories go: the group named like their account or organisation, no
// group, or one chosen group.
import type { RepoGroupRow } from "../../api/types";
import { Select } from "../../components/Select";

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
    <div className="repo-import-group">
      <span>放到</span>
      <Select
        value={props.value}
        onChange={props.onChange}
        label="放到"
        options={[
          { value: kAutoGroup, label: "按账号 / 组织分组" },
          { value: kNoGroup, label: "不分组" },
          ...props.groups.map((g) => ({ value: g.id, label: g.name })),
        ]}
      />
    </div>
  );
}
