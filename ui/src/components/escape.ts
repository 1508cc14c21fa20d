// Escape closes only the innermost open layer. A dialog, a select's list or a menu that is open
// takes the press first (and marks it handled); a view closes itself on Escape only when none did.
import { useLayoutEffect, useState } from "react";

export function isFreeEscape(e: { key: string; defaultPrevented: boolean }): boolean {
  return e.key === "Escape" && !e.defaultPrevented && !document.querySelector(".dialog");
}

// The open state of a select's list, a menu or a calendar, which takes Escape from the moment
// it opens. The component library's layers learn which of them is innermost a render after one
// opens, and the list can hold the focus before that render: an Escape in between went to the
// dialog beneath and closed it with the list. The press is taken in the window's capture phase,
// before any layer or view sees it.
export function useEscapableOpen(): [boolean, (open: boolean) => void] {
  const [open, setOpen] = useState(false);
  useLayoutEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.isComposing) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      setOpen(false);
    };
    window.addEventListener("keydown", onKey, { capture: true });
    return () => window.removeEventListener("keydown", onKey, { capture: true });
  }, [open]);
  return [open, setOpen];
}
