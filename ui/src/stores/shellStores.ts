// The smaller shared stores: sync info, shortcuts, update status, and the repository and
// web-app lists the shell counts.
import { useCallback, useEffect, useState } from "react";
import { api } from "../api/api";
import type { RepoList, ShortcutInfo, SyncInfo, SyncStatus, UpdateStatus, WebAppConfig } from "../api/types";
import { useEvent, useLatestLoad } from "./useEvent";

// A store that loads one command's answer and reloads it on the given events; a failed load
// keeps what it had when told so, else drops it.
function useLoaded<T>(load: () => Promise<T>, events: string[], keepOnFailure: boolean) {
  const [value, setValue] = useState<T | null>(null);
  const start = useLatestLoad();
  const reload = useCallback(() => {
    start(load, (r) => {
      if (r.ok) setValue(r.value);
      else if (!keepOnFailure) setValue(null);
    });
  }, []); // a store loads one command for its whole life
  useEffect(reload, [reload]);
  for (const name of events) useEvent(name, reload); // the event list of a store never changes
  return { value, setValue, reload };
}

export function useSyncInfo(): SyncInfo | null {
  const { value, setValue } = useLoaded(() => api.syncInfo<SyncInfo>(), ["vault-changed"], false);
  useEvent<SyncStatus>("sync-status", (status) => setValue((v) => (v ? { ...v, status } : v)));
  return value;
}

export const kDefaultPanelShortcut = "CommandOrControl+Shift+Space";
export const kDefaultLockShortcut = "CommandOrControl+Shift+L";

export interface Shortcuts {
  panel: string;
  lock: string;
}

export function shortcutsOf(info: ShortcutInfo | null): Shortcuts {
  if (!info) return { panel: kDefaultPanelShortcut, lock: kDefaultLockShortcut };
  return { panel: info.panel.accel, lock: info.lock.accel };
}

export function useShortcuts(): Shortcuts {
  const { value } = useLoaded(() => api.shortcutInfo<ShortcutInfo>(), ["shortcuts-changed"], true);
  return shortcutsOf(value);
}

export function useUpdateInfo(): UpdateStatus | null {
  const { value, setValue } = useLoaded(() => api.updateInfo<UpdateStatus>(), [], false);
  useEvent<UpdateStatus>("update-changed", (status) => setValue(status));
  return value;
}

export function useRepoList(): RepoList | null {
  return useLoaded(
    () => api.repoList<RepoList>(),
    ["repos-changed", "items-changed", "vault-changed"],
    true,
  ).value;
}

export function useWebAppList(): WebAppConfig[] | null {
  return useLoaded(() => api.webAppList<WebAppConfig[]>(), ["webapps-changed"], true).value;
}
