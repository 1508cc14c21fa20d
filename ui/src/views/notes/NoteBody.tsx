// The body of a note in the detail pane: the account list of a password list, else its text.
import type { ItemView } from "../../api/types";
import { NoteTextView } from "./NoteTextView";
import { PasswordListView } from "./PasswordListView";

export function NoteBody(props: { item: ItemView; onChanged: () => void; autoAddAccount?: boolean }) {
  const format = props.item.data.format;
  if (format === "password_list")
    return <PasswordListView item={props.item} onChanged={props.onChanged} autoAdd={!!props.autoAddAccount} />;
  return <NoteTextView key={props.item.id} item={props.item} markdown={format === "markdown"} />;
}
