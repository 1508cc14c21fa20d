// A private key's passphrase as the SSH dialogs ask for it: a hidden input under its label, with
// the note on what it is used for. A passphrase is never offered for saving by the web engine.
import { FieldError } from "../../components/basics";
import { SecretInput } from "../../components/inputs";

export function PassphraseField(props: {
  label: string;
  value: string;
  onChange: (value: string) => void;
  note?: string;
  autoFocus?: boolean;
  // A new passphrase (an export's) rather than one that opens an existing key.
  fresh?: boolean;
  id?: string;
  // Why the form refused this passphrase.
  error?: string;
}) {
  return (
    <label className="field">
      <span className="field-label">{props.label}</span>
      <SecretInput
        id={props.id}
        secret
        autoFocus={props.autoFocus}
        autoComplete={props.fresh ? "new-password" : "off"}
        aria-label={props.label}
        aria-invalid={props.error ? true : undefined}
        value={props.value}
        onChange={(e) => props.onChange(e.target.value)}
      />
      {props.error && <FieldError>{props.error}</FieldError>}
      {props.note && <span className="field-note">{props.note}</span>}
    </label>
  );
}
