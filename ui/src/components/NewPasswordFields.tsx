// A new master password typed twice, with the strength meter under the first entry: the create
// form and the recovery form ask for it alike.
import "./newPassword.css";
import { Lock } from "lucide-react";
import type { ChangeEvent } from "react";
import { kMinMasterPasswordLength, passwordStrength } from "../lib/password";
import { FieldError } from "./basics";
import { SecretInput } from "./inputs";

const kMeterTones = ["", "amber", "blue", "green", "green"];

export function StrengthMeter(props: { password: string }) {
  const { score, label } = passwordStrength(props.password);
  return (
    <div className="meter" aria-label="密码强度">
      <div className="meter-bars">
        {[1, 2, 3, 4].map((i) => (
          <span key={i} className={"meter-bar" + (i <= score ? ` on tone-${kMeterTones[score]}` : "")} />
        ))}
      </div>
      <span className="meter-label">{label}</span>
    </div>
  );
}

export interface NewPasswordErrors {
  password?: string;
  confirm?: string;
}

export function NewPasswordFields(props: {
  label: string;
  password: string;
  confirm: string;
  errors: NewPasswordErrors;
  // The controls' ids, by which the form brings a refused entry into view.
  ids: { password: string; confirm: string };
  readOnly: boolean;
  autoFocus?: boolean;
  onPassword: (e: ChangeEvent<HTMLInputElement>) => void;
  onConfirm: (e: ChangeEvent<HTMLInputElement>) => void;
}) {
  const { errors } = props;
  return (
    <>
      <label className="field">
        <span className="field-label">{props.label}</span>
        <SecretInput
          icon={<Lock size={15} />}
          secret
          autoFocus={props.autoFocus}
          autoComplete="new-password"
          placeholder={`至少 ${kMinMasterPasswordLength} 个字符`}
          value={props.password}
          readOnly={props.readOnly}
          id={props.ids.password}
          aria-invalid={errors.password ? true : undefined}
          onChange={props.onPassword}
        />
        {errors.password && <FieldError>{errors.password}</FieldError>}
        {props.password !== "" && <StrengthMeter password={props.password} />}
      </label>
      <label className="field">
        <span className="field-label">再输入一次</span>
        <SecretInput
          icon={<Lock size={15} />}
          secret
          autoComplete="new-password"
          placeholder="确认主密码"
          value={props.confirm}
          readOnly={props.readOnly}
          id={props.ids.confirm}
          aria-invalid={errors.confirm ? true : undefined}
          onChange={props.onConfirm}
        />
        {errors.confirm && <FieldError>{errors.confirm}</FieldError>}
      </label>
    </>
  );
}
