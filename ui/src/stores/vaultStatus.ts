// VaultStatusStore: the vault's state as this window sees it.
import { useCallback, useEffect, useRef, useState } from "react";
import { call } from "../api/commands";
import type { VaultStatus } from "../api/types";
import { useEvent } from "./useEvent";

export const kStatusPollMs = 3000;

// Poll only while an initialized, locked vault waits for Windows Hello to come back.
export function waitsForBiometric(s: VaultStatus | null): boolean {
  return (
    !!s &&
    s.initialized &&
    !s.unlocked &&
    s.biometric_enabled &&
    !s.biometric_pending &&
    s.biometric_supported &&
    !s.biometric_available
  );
}

export interface VaultStatusStore {
  status: VaultStatus | null;
  // The failure of the loads so far while no status has arrived yet.
  failure: unknown;
  reload: () => void;
}

export function useVaultStatus(): VaultStatusStore {
  const [status, setStatus] = useState<VaultStatus | null>(null);
  const [failure, setFailure] = useState<unknown>(null);
  const text = useRef<string>("");
  const alive = useRef(true);

  const reload = useCallback(() => {
    call("status").then(
      (next) => {
        if (!alive.current) return;
        const json = JSON.stringify(next);
        setFailure(null);
        if (json === text.current) return;
        text.current = json;
        setStatus(next);
      },
      (error) => {
        if (!alive.current) return;
        console.error("status", error);
        setFailure(error);
      },
    );
  }, []);

  useEffect(() => {
    alive.current = true;
    reload();
    const onVisible = () => document.visibilityState === "visible" && reload();
    window.addEventListener("focus", reload);
    document.addEventListener("visibilitychange", onVisible);
    return () => {
      alive.current = false;
      window.removeEventListener("focus", reload);
      document.removeEventListener("visibilitychange", onVisible);
    };
  }, [reload]);

  useEvent("vault-changed", reload);
  useEvent("panel-shown", reload);

  const polling = waitsForBiometric(status);
  useEffect(() => {
    if (!polling) return;
    const timer = window.setInterval(() => {
      if (document.visibilityState === "visible") reload();
    }, kStatusPollMs);
    return () => window.clearInterval(timer);
  }, [polling, reload]);

  return { status, failure, reload };
}
