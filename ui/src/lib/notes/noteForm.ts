// The note editor's form: values read from a stored note, when the form is dirty, the header's
// title, whether the account info box stands in for the text, and the body sent on save.
import { splitTags } from "../fields";

export type NoteFormat = "plain" | "markdown" | "password_list";

export const kNoteFormats: NoteFormat[] = ["plain", "markdown", "password_list"];

export interface NoteForm {
  title: string;
  format: NoteFormat;
  tags: string;
  body: string;
}

export const kNewNoteForm: NoteForm = { title: "", format: "plain", tags: "", body: "" };

export function noteFormatOf(value: unknown): NoteFormat {
  return kNoteFormats.includes(value as NoteFormat) ? (value as NoteFormat) : "plain";
}

// The form of a stored note's data and its revealed text.
export function noteFormOf(data: Record<string, unknown>, body: string): NoteForm {
  const tags = Array.isArray(data.tags) ? data.tags.filter((t) => typeof t === "string").join(",") : "";
  return {
    title: typeof data.title === "string" ? data.title : "",
    format: noteFormatOf(data.format),
    tags,
    body,
  };
}

export function noteFormDirty(form: NoteForm, saved: NoteForm): boolean {
  return (
    form.title !== saved.title || form.format !== saved.format || form.tags !== saved.tags || form.body !== saved.body
  );
}

export function noteEditorTitle(editing: boolean, savedTitle: string, format: NoteFormat): string {
  if (editing) return `编辑 · ${savedTitle.trim() || "未命名"}`;
  return format === "password_list" ? "新建密码清单" : "新建笔记";
}

// A password list with accounts, or without text, is managed account by account in the detail
// pane; the editor then shows the info box instead of a text area.
export function showsAccountInfo(form: NoteForm, accounts: number): boolean {
  return form.format === "password_list" && (accounts > 0 || form.body === "");
}

// An edited note that was saved as a password list and has accounts keeps its format.
export function formatLocked(editing: boolean, savedFormat: NoteFormat, accounts: number): boolean {
  return editing && savedFormat === "password_list" && accounts > 0;
}

// The body sent to create or update: the stored data with the form's title, format and tags;
// the text when it holds more than white space, else null for an edit (which removes it) and
// nothing for a new note. With the info box shown and no text the stored text is left alone.
export function noteBodyToSave(
  stored: Record<string, unknown>,
  form: NoteForm,
  options: { editing: boolean; infoShown: boolean },
): Record<string, unknown> {
  const body: Record<string, unknown> = { ...stored, title: form.title.trim(), format: form.format };
  const tags = splitTags(form.tags);
  if (tags.length > 0) body.tags = tags;
  else delete body.tags;
  if (!(options.infoShown && form.body === "")) {
    if (form.body.trim() !== "") body.body = form.body;
    else if (options.editing) body.body = null;
    else delete body.body;
  }
  return body;
}
