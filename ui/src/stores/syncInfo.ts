// SyncInfoStore: the connection and the sync worker's status as every window shows them. The
// status follows "sync-status" live; a lock, unlock or change of account reloads the whole.
import { useCallback, useEffect, useState } from "react";
import { call } from "../api/commands";
import type { SyncInfo, SyncStatus } from "../api/types";
import { useEvent, useLatestLoad } from "./useEvent";

export interface SyncInfoStore {
  info: SyncInfo | null;
  reload: () => void;
}

export function useSyncInfo(): SyncInfoStore {
  const [info, setInfo] = useState<SyncInfo | null>(null);
  const load = useLatestLoad();

  const reload = useCallback(() => {
    load(
      () => call("sync_info"),
      (r) => (r.ok ? setInfo(r.value) : console.error("sync_info", r.error)),
    );
  }, [load]);

  useEffect(reload, [reload]);
  useEvent<SyncStatus>("sync-status", (status) => setInfo((prev) => (prev ? { ...prev, status } : prev)));
  useEvent("vault-changed", reload);

  return { info, reload };
}
