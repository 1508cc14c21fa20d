// A private key's passphrase as the SSH dialogs ask for it: a hidden input under its label, with
// the note on what it is used for. A passphrase is never offered for saving by the web engine.
import { SecretInput } from "../../components/inputs";

export function PassphraseField(props: {
  label: string;
  value: string;
  onChange: (value: string) => void;
  note?: string;
  autoFocus?: boolean;
  // A new passphrase (an export's) rather than one that opens an existing key.
  fresh?: boolean;
}) {
  return (
    <label className="field">
      <span className="field-label">{props.label}</span>
      <SecretInput
        secret
        autoFocus={props.autoFocus}
        autoComplete={props.fresh ? "new-password" : "off"}
        aria-label={props.label}
        value={props.value}
        onChange={(e) => props.onChange(e.target.value)}
      />
      {props.note && <span className="field-note">{props.note}</span>}
    </label>
  );
}
