// How a dialog learns that the user changed one of its fields or picks: typing reaches it as the
// page's own input and change events; the interface's drawn controls (switches, check boxes,
// selects, sliders, date fields, segmented choices, tags) say so through this context when the
// user changes them. Outside a dialog nobody listens.
import { createContext, useContext } from "react";

export const DialogEdits = createContext<() => void>(() => {});

// Wraps a control's change handler so that the dialog around it learns of the change.
export function useEditedBy<A extends unknown[]>(handler: (...args: A) => void): (...args: A) => void {
  const edited = useContext(DialogEdits);
  return (...args: A) => {
    edited();
    handler(...args);
  };
}
