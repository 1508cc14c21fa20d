// The text of a note, revealed from the back end while the view shows it: asked again whenever
// the note changes, dropped as soon as the vault is found locked.
import { useEffect, useState } from "react";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import { useEvent, useLatestLoad } from "../../stores/useEvent";
import type { ItemView } from "../../api/types";
import { hasBody } from "./noteItem";

export interface NoteBodyState {
  // Null while loading; the empty text for a note without text.
  body: string | null;
  error: string | null;
  setBody: (body: string | null) => void;
}

export function useNoteBody(item: ItemView): NoteBodyState {
  const [body, setBody] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const start = useLatestLoad();
  const secret = hasBody(item);

  useEffect(() => {
    setError(null);
    if (!secret) {
      start(() => Promise.resolve(""), () => setBody(""));
      return;
    }
    start(
      () => call("reveal_field", { id: item.id, field: "body" }),
      (r) => {
        if (r.ok) setBody(r.value);
        else setError(errorMessage(r.error));
      },
    );
  }, [item.id, item.updated_at, secret, start]);

  useEvent("vault-changed", () => {
    call("status").then(
      (s) => !s.unlocked && setBody(null),
      () => setBody(null),
    );
  });

  return { body, error, setBody };
}
