// ProviderListStore: the provider table, asked for once per window. The pending request is
// shared by every user; a failed one is forgotten so the next user asks again.
import { useEffect, useState } from "react";
import { call } from "../api/commands";
import type { ProviderSpec } from "../api/types";
import { useLatestLoad } from "./useEvent";

let pending: Promise<ProviderSpec[]> | null = null;

export function loadProviders(): Promise<ProviderSpec[]> {
  if (!pending) {
    pending = call("api_key_providers").catch((error) => {
      pending = null;
      throw error;
    });
  }
  return pending;
}

export function useProviderList(): ProviderSpec[] {
  const [list, setList] = useState<ProviderSpec[]>([]);
  const start = useLatestLoad();
  useEffect(() => {
    start(loadProviders, (r) => setList(r.ok ? r.value : []));
  }, [start]);
  return list;
}
