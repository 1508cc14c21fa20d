// AgentInfoStore: the SSH agent's state, read when the page opens and again whenever the agent,
// the items or the vault change; a failed read keeps what was known (null until the first).
import { useCallback, useEffect, useState } from "react";
import { call } from "../api/commands";
import type { AgentInfo } from "../api/types";
import { useEvent, useLatestLoad } from "./useEvent";

export function useAgentInfo(): { info: AgentInfo | null; reload: () => void } {
  const [info, setInfo] = useState<AgentInfo | null>(null);
  const start = useLatestLoad();
  const reload = useCallback(() => {
    start(
      () => call("ssh_agent_info"),
      (r) => r.ok && setInfo(r.value),
    );
  }, [start]);
  useEffect(reload, [reload]);
  useEvent("agent-changed", reload);
  useEvent("items-changed", reload);
  useEvent("vault-changed", reload);
  return { info, reload };
}
