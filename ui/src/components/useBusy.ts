// The busy state of a dialog's or card's step: `run` marks it busy while the work runs, hands
// a failure to `failed`, and ends the busy state whatever the outcome. A start while the step
// is busy is ignored, so a second click sends nothing more.
import { useCallback, useRef, useState } from "react";

export function useBusy() {
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const run = useCallback(async (work: () => Promise<void>, failed: (error: unknown) => void) => {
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
