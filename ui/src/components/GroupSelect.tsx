// The group choice of the item forms: none, every group, or a new group named in place; and
// the resolution of that choice when the form is saved.
import { call } from "../api/commands";
import type { GroupKind, GroupView } from "../api/types";
import { kNewGroup, resolveGroupChoice } from "../lib/groups";
import { RevealedInput } from "./inputs";
import { Select } from "./Select";
import "./GroupSelect.css";

export function GroupSelect(props: {
  groups: GroupView[];
  value: string;
  onChange: (value: string) => void;
  newName: string;
  onNewName: (name: string) => void;
  noneLabel?: string;
  id?: string;
  // The select's name, for a form whose field label is not a <label> of it.
  label?: string;
  // The id of the new group's name input, for a form that points at it.
  newNameId?: string;
}) {
  const known = props.value === kNewGroup || props.groups.some((g) => g.id === props.value);
  const value = known ? props.value : "";
  return (
    <div className="group-select">
      <Select
        id={props.id}
        label={props.label}
        value={value}
        onChange={props.onChange}
        options={[
          { value: "", label: props.noneLabel ?? "未分组" },
          ...props.groups.map((g) => ({ value: g.id, label: g.name })),
          { value: kNewGroup, label: "新建分组…" },
        ]}
      />
      {value === kNewGroup && (
        <RevealedInput
          id={props.newNameId}
          placeholder="新分组名称，如 work"
          value={props.newName}
          onChange={(e) => props.onNewName(e.target.value)}
        />
      )}
    </div>
  );
}

// The group id a save stores: the chosen one, nothing, or the id of the group made now.
export async function resolveGroup(kind: GroupKind, value: string, newName: string): Promise<string | null> {
  const choice = resolveGroupChoice(value, newName);
  switch (choice.kind) {
    case "none":
      return null;
    case "id":
      return choice.id;
    case "error":
      throw { code: "bad_request", message: choice.message };
    case "create":
      return call("group_create", { kind, name: choice.name });
  }
}
