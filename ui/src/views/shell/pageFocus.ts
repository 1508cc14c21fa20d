// What the shell gives every page that shows items: the item to bring into view, and how to
// say that it was.
export interface PageFocus {
  focusId: string | null;
  onFocusHandled: () => void;
}
