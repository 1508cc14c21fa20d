// The busy state of a dialog's or card's step: `run` marks it busy while the work runs, hands
// a failure to `failed` (by default a toast with the error's text), and ends the busy state
// whatever the outcome. A start while the step is busy is ignored, so a second click sends
// nothing more.
import { useCallback, useRef, useState } from "react";
import { toast } from "sonner";
import { errorMessage } from "../api/errors";

const toastFailure = (error: unknown) => {
  toast.error(errorMessage(error));
};

export function useBusy() {
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const run = useCallback(async (work: () => Promise<void>, failed: (error: unknown) => void = toastFailure) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await work();
    } catch (e) {
      failed(e);
    } finally {
      running.current = false;
      setBusy(false);
    }
  }, []);
  return { busy, run };
}
