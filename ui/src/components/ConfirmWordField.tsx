// A step that cannot be undone asks the user to type a word first: the field, and whether
// what was typed confirms it.
import { useState } from "react";
import { confirmsWith } from "../lib/about";

export function useConfirmWord(word: string) {
  const [typed, setTyped] = useState("");
  return { word, typed, setTyped, confirmed: confirmsWith(typed, word) };
}

export function ConfirmWordField(props: { confirm: ReturnType<typeof useConfirmWord>; disabled: boolean }) {
  const { word, typed, setTyped } = props.confirm;
  return (
    <label className="field">
      <span className="field-label">{`输入“${word}”确认`}</span>
      <div className="input-wrap">
        <input className="input" value={typed} disabled={props.disabled} onChange={(e) => setTyped(e.target.value)} />
      </div>
    </label>
  );
}
