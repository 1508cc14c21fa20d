// The note as the detail pane reads it through get_item.
export interface NoteItem {
  id: string;
  type: string;
  data: Record<string, unknown>;
  secret_fields: string[];
  updated_at: number;
}

export const hasBody = (item: Pick<NoteItem, "secret_fields">) => item.secret_fields.includes("body");
