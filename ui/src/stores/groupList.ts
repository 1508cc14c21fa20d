// GroupListStore: the groups of one kind, reloaded whenever the vault or its items change; a
// failed load gives no groups.
import { useCallback, useEffect, useState } from "react";
import { call } from "../api/commands";
import type { GroupKind, GroupView } from "../api/types";
import { useEvent, useLatestLoad } from "./useEvent";

export function useGroupList(kind: GroupKind, enabled = true): GroupView[] {
  const [groups, setGroups] = useState<GroupView[]>([]);
  const start = useLatestLoad();
  const reload = useCallback(() => {
    if (!enabled) {
      setGroups([]);
      return;
    }
    start(
      () => call("group_list", { kind }),
      (r) => setGroups(r.ok ? r.value : []),
    );
  }, [kind, enabled, start]);
  useEffect(reload, [reload]);
  useEvent("items-changed", reload);
  useEvent("vault-changed", reload);
  return groups;
}
