// The busy state of a dialog's or card's step: `run` marks it busy while the work runs, hands
// a failure to `failed` (by default a toast with the error's text), and ends the busy state
// whatever the outcome. A start while the step is busy is ignored, so a second click sends
// nothing more. With `stayBusy`, a step whose work succeeded stays busy: its success closed the
// dialog or left the view, and nothing is to be started again on the way out.
import { useCallback, useRef, useState } from "react";
import { toast } from "sonner";
import { errorMessage } from "../api/errors";

const toastFailure = (error: unknown) => {
  toast.error(errorMessage(error));
};

export function useBusy(options: { stayBusy?: boolean } = {}) {
  const stayBusy = options.stayBusy === true;
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const run = useCallback(
    async (work: () => Promise<void>, failed: (error: unknown) => void = toastFailure) => {
      if (running.current) return;
      running.current = true;
      setBusy(true);
      let succeeded = false;
      try {
        await work();
        succeeded = true;
      } catch (e) {
        failed(e);
      } finally {
        if (!succeeded || !stayBusy) {
          running.current = false;
          setBusy(false);
        }
      }
    },
    [stayBusy],
  );
  return { busy, run };
}
