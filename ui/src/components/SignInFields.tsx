// The sign-in fields of an account: its e-mail, the master password and the Secret Key, each
// with a label and note of the form that asks for it. Setting up a device, connecting sync and
// switching accounts ask for the ones they need with the same inputs.
import { KeyRound, Lock, Mail } from "lucide-react";
import { useState, type ReactNode } from "react";
import { SecretInput } from "./inputs";

export interface SignIn {
  email: string;
  password: string;
  secretKey: string;
}

const kEmpty: SignIn = { email: "", password: "", secretKey: "" };

// The values of a sign-in form; `clear` drops them all, `clearPassword` only the password.
export function useSignIn() {
  const [values, setValues] = useState<SignIn>(kEmpty);
  const change = (key: keyof SignIn, value: string) => setValues((v) => ({ ...v, [key]: value }));
  const clear = () => setValues(kEmpty);
  const clearPassword = () => setValues((v) => ({ ...v, password: "" }));
  return { values, change, clear, clearPassword };
}

// A field the form asks for: its label, the note under it and whether it takes the focus.
export interface SignInField {
  label: string;
  note?: ReactNode;
  autoFocus?: boolean;
}

// Whether every field the form asks for holds something.
export function signInReady(values: SignIn, asked: { email?: unknown; secretKey?: unknown }): boolean {
  return (!asked.email || values.email !== "") && values.password !== "" && (!asked.secretKey || values.secretKey !== "");
}

export function SignInFields(props: {
  values: SignIn;
  onChange: (key: keyof SignIn, value: string) => void;
  busy: boolean;
  email?: SignInField;
  password: SignInField;
  secretKey?: SignInField;
}) {
  const { values, onChange, busy, email, password, secretKey } = props;
  return (
    <>
      {email && (
        <label className="field">
          <span className="field-label">{email.label}</span>
          <SecretInput
            icon={<Mail size={15} />}
            type="email"
            autoFocus={email.autoFocus}
            placeholder="you@example.com"
            value={values.email}
            readOnly={busy}
            onChange={(e) => onChange("email", e.target.value)}
          />
          {email.note && <span className="field-note">{email.note}</span>}
        </label>
      )}
      <label className="field">
        <span className="field-label">{password.label}</span>
        <SecretInput
          icon={<Lock size={15} />}
          secret
          autoFocus={password.autoFocus}
          placeholder="输入主密码"
          value={values.password}
          readOnly={busy}
          onChange={(e) => onChange("password", e.target.value)}
        />
        {password.note && <span className="field-note">{password.note}</span>}
      </label>
      {secretKey && (
        <label className="field">
          <span className="field-label">{secretKey.label}</span>
          <SecretInput
            icon={<KeyRound size={15} />}
            className="mono"
            spellCheck={false}
            autoComplete="off"
            placeholder="QM1-XXXXXX-XXXXX-XXXXX-XXXXX-XXXXX"
            value={values.secretKey}
            readOnly={busy}
            onChange={(e) => onChange("secretKey", e.target.value)}
          />
          {secretKey.note && <span className="field-note">{secretKey.note}</span>}
        </label>
      )}
    </>
  );
}
