// RepoListStore: the repository list with this device's state, kept current by the list's
// events, the progress of running batches, and (for the page) a status refresh on mount and
// when the window comes back after a while.
import { useCallback, useEffect, useRef, useState } from "react";
import { call } from "../api/commands";
import type { BatchProgress, RepoList } from "../api/types";
import { mergeProgress } from "../lib/repos";
import { useEvent, useLatestLoad } from "./useEvent";

// A window coming back sooner than this after the last refresh reads nothing again.
const kRefreshGapMs = 10_000;

export interface RepoListStore {
  list: RepoList | null;
  batch: BatchProgress | null;
  reload: () => void;
  refreshStatus: () => void;
}

export function useRepoList(options: { refresh?: boolean; enabled?: boolean } = {}): RepoListStore {
  const { refresh = false, enabled = true } = options;
  const [list, setList] = useState<RepoList | null>(null);
  const [batch, setBatch] = useState<BatchProgress | null>(null);
  const start = useLatestLoad();

  const reload = useCallback(() => {
    if (!enabled) return;
    start(
      () => call("repo_list"),
      (r) => {
        setList(r.ok ? r.value : null);
        if (r.ok) setBatch(r.value.batch);
      },
    );
  }, [enabled, start]);
  useEffect(reload, [reload]);
  useEvent("repos-changed", reload);
  useEvent("items-changed", reload);
  useEvent("vault-changed", reload);

  useEvent("repo-progress", (payload) => {
    if (enabled) setList((l) => mergeProgress(l, payload));
  });
  useEvent("repo-batch", (payload) => {
    if (enabled) setBatch(payload.progress);
  });

  const lastRefresh = useRef(0);
  const refreshStatus = useCallback(() => {
    lastRefresh.current = Date.now();
    call("repo_refresh", { ids: null }).catch(() => {});
  }, []);
  useEffect(() => {
    if (!refresh || !enabled) return;
    refreshStatus();
    const onFocus = () => {
      if (Date.now() - lastRefresh.current > kRefreshGapMs) refreshStatus();
    };
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, [refresh, enabled, refreshStatus]);

  return { list, batch, reload, refreshStatus };
}
