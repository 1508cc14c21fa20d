// The parts of the item form that one type adds to the field table's: controls it draws itself,
// fields it hides, and the prompts, hints and labels that follow its other fields. The page of
// the type hands its parts hook to ItemEditor; a type without one uses the table alone.
import type { Dispatch, MutableRefObject, ReactNode, SetStateAction } from "react";
import type { FieldDef, FormValues, ValidationInput } from "../../lib/fields";

// The form the parts read and change.
export interface EditorForm {
  values: FormValues;
  // The values of the latest render, for answers that arrive later.
  valuesRef: MutableRefObject<FormValues>;
  setValues: Dispatch<SetStateAction<FormValues>>;
}

export interface EditorParts {
  // The control of a field the type draws itself, or null to leave it to the table.
  control: (f: FieldDef, id: string) => ReactNode | null;
  // Handles a typed value of the field; false leaves it to the form.
  change: (key: string, value: string) => boolean;
  hidden: (f: FieldDef) => boolean;
  // The prompt, hint and label the type gives a field; null keeps the table's own.
  prompt: (f: FieldDef) => string | null;
  hint: (f: FieldDef) => string | null;
  label: (f: FieldDef) => string | null;
  // A field the type requires beyond the table's required ones.
  required: (f: FieldDef) => boolean;
  // What the save check needs to know of the type's choices.
  check: Pick<ValidationInput, "hosting" | "selfHosted">;
  // The provider found from the key, saved when none was chosen.
  detected: { provider: string; variant: string | null } | null;
}

export type UseEditorParts = (form: EditorForm) => EditorParts;

const kNoParts: EditorParts = {
  control: () => null,
  change: () => false,
  hidden: () => false,
  prompt: () => null,
  hint: () => null,
  label: () => null,
  required: () => false,
  check: { hosting: null, selfHosted: false },
  detected: null,
};

export const useNoParts: UseEditorParts = () => kNoParts;
