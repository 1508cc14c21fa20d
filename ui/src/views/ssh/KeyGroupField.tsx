// The group field of the import and generate dialogs: common, a group, or a new one.
import { GroupSelect } from "../../components/GroupSelect";
import type { GroupView } from "../../api/types";

export function KeyGroupField(props: {
  groups: GroupView[];
  value: string;
  onChange: (value: string) => void;
  newName: string;
  onNewName: (name: string) => void;
}) {
  return (
    <div className="field">
      <label className="field-label" htmlFor="ssh-key-group">
        分组
      </label>
      <GroupSelect
        id="ssh-key-group"
        groups={props.groups}
        value={props.value}
        onChange={props.onChange}
        newName={props.newName}
        onNewName={props.onNewName}
        noneLabel="公用（不入组）"
      />
      <span className="field-note">Agent 只提供本机当前组和公用的私钥</span>
    </div>
  );
}
