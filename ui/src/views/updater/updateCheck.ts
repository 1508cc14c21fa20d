// "检查更新" as the settings row and the about page's block run it: the answer replaces the
// shown status and is told in a toast; a check already running ("busy") says nothing.
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorCode, errorMessage } from "../../api/errors";
import type { UpdateStatus } from "../../api/types";

export async function checkForUpdates(onStatus: (s: UpdateStatus) => void): Promise<void> {
  try {
    const next = await call("update_check");
    onStatus(next);
    if (next.available) toast.success(`发现新版本 v${next.available.version}`);
    else toast.success("已是最新版本");
  } catch (e) {
    if (errorCode(e) !== "busy") toast.error(errorMessage(e));
  }
}
