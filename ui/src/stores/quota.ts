// The quota page's stores: the entries (reloaded on every quota, item or vault change), the
// local AI tools' login states (also on every focus of the window) and the service catalogue,
// asked for once per window.
import { useCallback, useEffect, useState } from "react";
import { call } from "../api/commands";
import type { QuotaEntry, QuotaProvider, QuotaToolState } from "../api/types";
import { useEvent, useLatestLoad } from "./useEvent";

export function useQuotaList(enabled = true): { entries: QuotaEntry[]; loaded: boolean } {
  const [entries, setEntries] = useState<QuotaEntry[]>([]);
  const [loaded, setLoaded] = useState(false);
  const start = useLatestLoad();
  const reload = useCallback(() => {
    if (!enabled) return;
    start(
      () => call("quota_list"),
      (r) => {
        setEntries(r.ok ? r.value : []);
        setLoaded(true);
      },
    );
  }, [enabled, start]);
  useEffect(reload, [reload]);
  useEvent("quota-changed", reload);
  useEvent("items-changed", reload);
  useEvent("vault-changed", reload);
  return { entries, loaded };
}

export function useQuotaTools(enabled = true): QuotaToolState[] {
  const [tools, setTools] = useState<QuotaToolState[]>([]);
  const start = useLatestLoad();
  const reload = useCallback(() => {
    if (!enabled) return;
    start(
      () => call("quota_tools"),
      (r) => setTools(r.ok ? r.value : []),
    );
  }, [enabled, start]);
  useEffect(reload, [reload]);
  useEvent("quota-changed", reload);
  useEffect(() => {
    window.addEventListener("focus", reload);
    return () => window.removeEventListener("focus", reload);
  }, [reload]);
  return tools;
}

let pending: Promise<QuotaProvider[]> | null = null;

export function useQuotaProviders(): QuotaProvider[] {
  const [list, setList] = useState<QuotaProvider[]>([]);
  const start = useLatestLoad();
  useEffect(() => {
    if (!pending) {
      pending = call("quota_providers").catch((error) => {
        pending = null;
        throw error;
      });
    }
    const shared = pending;
    start(() => shared, (r) => setList(r.ok ? r.value : []));
  }, [start]);
  return list;
}
