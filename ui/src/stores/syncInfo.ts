// SyncInfoStore: the connection and the sync worker's status as every window shows them. The
// status follows "sync-status" live; a lock, unlock or change of account reloads the whole.
import { useCallback, useEffect, useRef, useState } from "react";
import { call } from "../api/commands";
import type { SyncInfo } from "../api/types";
import { useEvent, useLatestLoad } from "./useEvent";

export interface SyncInfoStore {
  info: SyncInfo | null;
  reload: () => void;
}

export function useSyncInfo(): SyncInfoStore {
  const [info, setInfo] = useState<SyncInfo | null>(null);
  const load = useLatestLoad();
  // Counts the "sync-status" events taken, so that an answer read before the latest of them
  // does not put an older status back.
  const events = useRef(0);

  const reload = useCallback(() => {
    const before = events.current;
    load(
      () => call("sync_info"),
      (r) => {
        if (!r.ok) return console.error("sync_info", r.error);
        setInfo((prev) => (prev && events.current !== before ? { ...r.value, status: prev.status } : r.value));
      },
    );
  }, [load]);

  useEffect(reload, [reload]);
  useEvent("sync-status", (status) => {
    events.current++;
    setInfo((prev) => (prev ? { ...prev, status } : prev));
  });
  useEvent("vault-changed", reload);

  return { info, reload };
}
