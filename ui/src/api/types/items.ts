// Items as lists and editors read them, and the password-list entries of notes.

export interface FileSummary {
  mime: string;
  size: number;
  category: string;
  sensitive: boolean;
  width: number | null;
  height: number | null;
  has_thumb: boolean;
  has_preview: boolean;
}

export interface NoteAccount {
  id: string;
  title: string;
  username: string;
  host: string;
}

export interface ItemSummary {
  id: string;
  type: string;
  title: string;
  subtitle: string;
  provider: string | null;
  expires_at: string | null;
  tags: string[];
  group_id: string | null;
  file?: FileSummary;
  note?: { format: string; accounts: NoteAccount[] };
  updated_at: number;
  deleted: boolean;
}

// An item's members as stored; create_item and update_item take the same object.
export type ItemData = Record<string, unknown>;

// One item as get_item answers it: its members without the secret ones, which are named in
// secret_fields when they hold a value.
export interface ItemView {
  id: string;
  type: string;
  data: ItemData;
  secret_fields: string[];
  updated_at: number;
}

// A password-list entry as note_entry_save takes it; no id adds a new entry.
export interface EntryInput {
  id: string | null;
  title: string;
  username: string;
  url: string;
  notes: string;
}

// The password of an entry: typed by the user or generated.
export type NewPassword =
  | { kind: "manual"; value: string }
  | { kind: "generate"; length?: number | null; symbols?: boolean | null };

// One confirmed row of converting a note's text into accounts.
export interface ConvertRowInput {
  title: string;
  username: string;
  password: string;
  url: string;
  notes: string;
}

export interface ConvertPreview {
  entries: ConvertRowInput[];
  skipped: string[];
}

// One old password of an entry, newest first.
export interface HistoryEntry {
  index: number;
  changed_at: number;
}

// The kinds of item that groups hold, and a group as the lists show it.
export type GroupKind = "repo" | "api_key" | "ssh_key";

export interface GroupView {
  id: string;
  name: string;
}
