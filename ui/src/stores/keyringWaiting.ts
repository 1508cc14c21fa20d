// Whether the system keyring is being asked right now: the back end says so while a call to the
// credential store runs, which may wait behind the keyring's own unlock prompt.
import { useState } from "react";
import { useEvent } from "./useEvent";

export const kKeyringWaitingText = "正在等待系统密钥库…";

export function useKeyringWaiting(): boolean {
  const [waiting, setWaiting] = useState(false);
  useEvent("keyring-waiting", (payload) => setWaiting(payload === true));
  return waiting;
}
