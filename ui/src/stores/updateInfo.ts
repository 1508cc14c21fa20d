// UpdateInfoStore: the updater's state as the settings and about pages show it, following
// "update-changed" live.
import { useCallback, useEffect, useState } from "react";
import { call } from "../api/commands";
import type { UpdateStatus } from "../api/types";
import { useEvent, useLatestLoad } from "./useEvent";

export interface UpdateInfoStore {
  status: UpdateStatus | null;
  set: (status: UpdateStatus) => void;
}

export function useUpdateInfo(): UpdateInfoStore {
  const [status, setStatus] = useState<UpdateStatus | null>(null);
  const load = useLatestLoad();
  useEffect(() => {
    load(
      () => call("update_info"),
      (r) => (r.ok ? setStatus(r.value) : console.error("update_info", r.error)),
    );
  }, [load]);
  useEvent("update-changed", setStatus);
  const set = useCallback((s: UpdateStatus) => setStatus(s), []);
  return { status, set };
}
