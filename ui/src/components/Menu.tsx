// A small drop-down menu under a button: closes on a choice, on Escape and on a click elsewhere.
import { useEffect, useRef, useState, type ReactNode } from "react";

export type MenuEntry =
  | { kind: "item"; label: ReactNode; onSelect: () => void; disabled?: boolean; danger?: boolean }
  | { kind: "separator" };

export function Menu(props: { trigger: (open: () => void, shown: boolean) => ReactNode; entries: MenuEntry[]; label: string }) {
  const [shown, setShown] = useState(false);
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!shown) return;
    const onDown = (e: MouseEvent) => {
      if (!root.current?.contains(e.target as Node)) setShown(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        e.stopPropagation();
        setShown(false);
      }
    };
    // On the window's capture, ahead of the dialog a menu may sit in, so that the press closes
    // the menu alone.
    document.addEventListener("mousedown", onDown);
    window.addEventListener("keydown", onKey, true);
    return () => {
      document.removeEventListener("mousedown", onDown);
      window.removeEventListener("keydown", onKey, true);
    };
  }, [shown]);

  return (
    <div className="menu-root" ref={root}>
      {props.trigger(() => setShown((s) => !s), shown)}
      {shown && (
        <div className="menu" role="menu" aria-label={props.label}>
          {props.entries.map((e, i) =>
            e.kind === "separator" ? (
              <div key={i} className="menu-separator" role="separator" />
            ) : (
              <button
                key={i}
                type="button"
                role="menuitem"
                className={"menu-item" + (e.danger ? " danger" : "")}
                disabled={e.disabled}
                // A choice leaves the focus where it was, such as in an editor.
                onMouseDown={(ev) => ev.preventDefault()}
                onClick={() => {
                  setShown(false);
                  e.onSelect();
                }}
              >
                {e.label}
              </button>
            ),
          )}
        </div>
      )}
    </div>
  );
}
