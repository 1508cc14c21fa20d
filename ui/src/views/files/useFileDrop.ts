// Files dragged over the window from a file manager, as the desktop window tells the page:
// whether they are over it now, and the paths of a drop handed on.
import { useState } from "react";
import { useEvent } from "../../stores/useEvent";

export function useFileDrop(onDrop: (paths: string[]) => void): boolean {
  const [over, setOver] = useState(false);
  useEvent("drag-enter", (p) => setOver(p.paths.length > 0));
  useEvent("drag-leave", () => setOver(false));
  useEvent("drag-drop", (p) => {
    setOver(false);
    if (p.paths.length > 0) onDrop(p.paths);
  });
  return over;
}
