// SecretListStore: the tracked secret files with their last state, of one repository or (with
// no id) of all, reloaded whenever a pass, the items or the vault change. A failed load leaves
// the list unknown (null), which the views show as loading.
import { useCallback, useEffect, useState } from "react";
import { call } from "../api/commands";
import type { SecretFileRecord } from "../api/types";
import { useEvent, useLatestLoad } from "./useEvent";

export interface SecretListStore {
  files: SecretFileRecord[] | null;
  reload: () => void;
}

// `repoId`: a repository's id, undefined for every repository, null for none (nothing loads).
export function useSecretList(repoId: string | null | undefined, enabled = true): SecretListStore {
  const [files, setFiles] = useState<SecretFileRecord[] | null>(null);
  const start = useLatestLoad();
  const active = enabled && repoId !== null;

  const reload = useCallback(() => {
    if (!active) return setFiles(null);
    start(
      () => call("secret_list", { repoId: repoId ?? null }),
      (r) => {
        if (r.ok) return setFiles(r.value);
        console.error("secret_list", r.error);
        setFiles(null);
      },
    );
  }, [active, repoId, start]);

  useEffect(reload, [reload]);
  useEvent("secrets-changed", reload);
  useEvent("items-changed", reload);
  useEvent("vault-changed", reload);
  return { files, reload };
}
