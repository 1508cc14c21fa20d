// The errors of a form's fields. A save the form refuses puts its error under the field, brings
// the field with its error into view (also inside a dialog that scrolls, above its footer) and
// gives the field the focus; the error goes as soon as that field's value changes.
import { useEffect, useId, useRef, useState } from "react";

const kFocusable = "input:not([type=hidden]), textarea, select, button, [tabindex]";

interface Refusal {
  text: string;
  // The field's value when the save was refused; another value drops the error.
  value: unknown;
}

export function useFieldErrors<F extends string>(
  values: Partial<Record<F, unknown>>,
  // The id of each field's control; by default one of this form's own.
  idOf?: (field: F) => string,
) {
  const prefix = useId();
  const id = idOf ?? ((field: F) => `${prefix}${field}`);
  const [refusals, setRefusals] = useState<Partial<Record<F, Refusal>>>({});
  const [toFocus, setToFocus] = useState<{ field: F } | null>(null);

  const errors: Partial<Record<F, string>> = {};
  const changed: F[] = [];
  for (const field of Object.keys(refusals) as F[]) {
    const refusal = refusals[field];
    if (!refusal) continue;
    if (Object.is(refusal.value, values[field])) errors[field] = refusal.text;
    else changed.push(field);
  }
  const changedKey = changed.join(" ");
  useEffect(() => {
    if (changedKey === "") return;
    const gone = changedKey.split(" ");
    setRefusals((r) => {
      const next = { ...r };
      for (const field of gone) delete next[field as F];
      return next;
    });
  }, [changedKey]);

  const idRef = useRef(id);
  idRef.current = id;
  useEffect(() => {
    if (!toFocus) return;
    const control = document.getElementById(idRef.current(toFocus.field));
    if (!control) return;
    (control.closest(".field") ?? control).scrollIntoView({ block: "center" });
    const target = control.matches(kFocusable) ? control : control.querySelector<HTMLElement>(kFocusable);
    target?.focus({ preventScroll: true });
  }, [toFocus]);

  // Refuses the save on this field with its error.
  const refuse = (field: F, text: string) => {
    setRefusals({ [field]: { text, value: values[field] } } as Partial<Record<F, Refusal>>);
    setToFocus({ field });
  };
  const clearAll = () => setRefusals({});
  return { errors, id, refuse, clearAll, invalid: (field: F) => (errors[field] ? true : undefined) };
}
