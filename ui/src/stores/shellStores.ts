// The global shortcuts as the views show them.
import { useCallback, useEffect, useRef, useState } from "react";
import { call } from "../api/commands";
import type { EventName } from "../api/events";
import type { ShortcutInfo } from "../api/types";
import { useEvent, useLatestLoad } from "./useEvent";

// A store that loads one command's answer and reloads it on the event; a failed load keeps what
// it had.
function useLoaded<T>(load: () => Promise<T>, event: EventName) {
  const [value, setValue] = useState<T | null>(null);
  const start = useLatestLoad();
  const latest = useRef(load);
  latest.current = load;
  const reload = useCallback(() => {
    start(latest.current, (r) => r.ok && setValue(r.value));
  }, [start]);
  useEffect(reload, [reload]);
  useEvent(event, reload);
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

// The bindings with their defaults and last errors, reloaded on "shortcuts-changed"; null until
// loaded.
export function useShortcutInfo(): ShortcutInfo | null {
  return useLoaded(() => call("shortcut_info"), "shortcuts-changed");
}

export function useShortcuts(): Shortcuts {
  return shortcutsOf(useShortcutInfo());
}
