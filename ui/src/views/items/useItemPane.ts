// The right pane of an items page: nothing, one item's detail, its editor or a new item's form.
// A focus request from the shell opens its item; with nothing open the first visible item opens;
// an open item that left an empty list closes, unless it was just saved and the list, read again
// after the save, does not hold it yet. While an editor reports unsaved changes, choosing another
// pane waits for the user to drop them.
import { useCallback, useEffect, useRef, useState } from "react";
import type { ItemSummary } from "../../api/types";

export type PaneState =
  | { kind: "none" }
  | { kind: "view"; id: string; autoAdd?: boolean }
  | { kind: "edit"; id: string }
  | { kind: "new" };

export function useItemPane(props: {
  visible: ItemSummary[];
  loaded: boolean;
  focusId: string | null;
  onFocusHandled: () => void;
}) {
  const { visible, loaded, focusId, onFocusHandled } = props;
  const [pane, setPane] = useState<PaneState>({ kind: "none" });
  const dirty = useRef(false);
  const [pending, setPending] = useState<PaneState | null>(null);
  const justSaved = useRef<string | null>(null);

  useEffect(() => {
    if (!focusId) return;
    setPane({ kind: "view", id: focusId });
    onFocusHandled();
  }, [focusId, onFocusHandled]);

  useEffect(() => {
    if (!loaded) return;
    if (visible.some((i) => i.id === justSaved.current)) justSaved.current = null;
    if (pane.kind === "none" && visible.length > 0) setPane({ kind: "view", id: visible[0].id });
    else if (pane.kind === "view" && visible.length === 0 && pane.id !== justSaved.current) setPane({ kind: "none" });
  }, [loaded, pane, visible]);

  const choose = (next: PaneState) => (dirty.current ? setPending(next) : setPane(next));
  const setDirty = useCallback((value: boolean) => {
    dirty.current = value;
  }, []);
  const showSaved = useCallback((id: string, autoAdd?: boolean) => {
    justSaved.current = id;
    setPane({ kind: "view", id, autoAdd });
  }, []);
  const keepEditing = () => setPending(null);
  const discardChanges = () => {
    dirty.current = false;
    if (pending) setPane(pending);
    setPending(null);
  };

  return { pane, setPane, choose, showSaved, setDirty, pending, keepEditing, discardChanges };
}
