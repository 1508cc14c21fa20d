// The web-app state a view keeps: the saved list, the app shown in the web-app window, and the
// address its page is on.
import { useEffect, useState } from "react";
import { call } from "../api/commands";
import type { WebAppConfig } from "../api/types";
import { useEvent, useLatestLoad } from "./useEvent";

export function useWebAppList(): { apps: WebAppConfig[]; loaded: boolean } {
  const [state, setState] = useState<{ apps: WebAppConfig[]; loaded: boolean }>({ apps: [], loaded: false });
  const start = useLatestLoad();
  const [generation, setGeneration] = useState(0);
  useEffect(() => {
    start(
      () => call("webapp_list"),
      (r) => {
        if (!r.ok) console.error("webapp_list", r.error);
        setState({ apps: r.ok ? r.value : [], loaded: true });
      },
    );
  }, [generation, start]);
  useEvent("webapps-changed", () => setGeneration((g) => g + 1));
  return state;
}

export function useWebAppActive(): string | null {
  const [active, setActive] = useState<string | null>(null);
  const start = useLatestLoad();
  useEffect(() => {
    start(
      () => call("webapp_active"),
      (r) => setActive(r.ok ? r.value : null),
    );
  }, [start]);
  useEvent("webapp-active", (id) => setActive(id));
  return active;
}

// The address the app's page is on, once known; nothing for another app.
export function useWebAppUrl(id: string | null): string | null {
  const [state, setState] = useState<{ id: string; url: string } | null>(null);
  const start = useLatestLoad();
  useEffect(() => {
    if (!id) return;
    start(
      () => call("webapp_url"),
      (r) => r.ok && r.value && setState({ id, url: r.value }),
    );
  }, [id, start]);
  useEvent("webapp-url", (payload) => {
    if (payload.id === id) setState(payload);
  });
  return id && state && state.id === id ? state.url : null;
}
