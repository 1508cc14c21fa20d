// The Markdown editor's modes and the one remembered in the local storage.

export type EditorMode = "edit" | "split" | "preview";

export const kEditorModeKey = "qm.note-editor-mode";

// Below this width the editor has no room for source and preview side by side.
export const kSplitMinWidth = 600;

export function readEditorMode(storage: Pick<Storage, "getItem"> | null | undefined): EditorMode {
  try {
    const value = storage?.getItem(kEditorModeKey);
    return value === "edit" || value === "preview" || value === "split" ? value : "split";
  } catch {
    return "split";
  }
}

export function writeEditorMode(storage: Pick<Storage, "setItem"> | null | undefined, mode: EditorMode): void {
  try {
    storage?.setItem(kEditorModeKey, mode);
  } catch {
    // A storage that refuses writes keeps the mode for this editor only.
  }
}

// The mode shown: a remembered split shows as edit while the editor is narrow.
export function shownEditorMode(mode: EditorMode, narrow: boolean): EditorMode {
  return narrow && mode === "split" ? "edit" : mode;
}

export function offeredEditorModes(narrow: boolean): EditorMode[] {
  return narrow ? ["edit", "preview"] : ["edit", "split", "preview"];
}
