// Step 1 of the first run: the master password, an optional e-mail and the recovery code.
import { ArrowRight, Mail } from "lucide-react";
import { useState, type ChangeEvent, type FormEvent } from "react";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { RecoveryKit } from "../../api/types";
import { Alert, FieldError, Spinner } from "../../components/basics";
import { kKeyringWaitingText, useKeyringWaiting } from "../../stores/keyringWaiting";
import { SecretInput, Switch } from "../../components/inputs";
import { useBusy } from "../../components/useBusy";
import { useFieldErrors } from "../../components/useFieldErrors";
import { emailError } from "../../lib/formChecks";
import { newMasterPasswordRefusal } from "../../lib/password";
import { NewPasswordFields } from "../../components/NewPasswordFields";
import { StepIndicator } from "./SetupLayout";

type FieldName = "email" | "password" | "confirm";

export function CreateVaultView(props: {
  onStarted: () => void;
  onCreated: (kit: RecoveryKit) => void;
  onLogin: () => void;
}) {
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const [withCode, setWithCode] = useState(true);
  const { busy, run } = useBusy();
  const keyringWaiting = useKeyringWaiting();
  const [error, setError] = useState("");
  const fields = useFieldErrors<FieldName>({ email, password, confirm });
  const refuse = fields.refuse;
  const fieldErrors = fields.errors;
  const edit = (set: (v: string) => void) => (e: ChangeEvent<HTMLInputElement>) => set(e.target.value);

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    const badEmail = emailError(email);
    if (badEmail) return refuse("email", badEmail);
    const refused = newMasterPasswordRefusal(password, confirm);
    if (refused) return refuse(refused.field, refused.text);
    void run(
      async () => {
        fields.clearAll();
        setError("");
        props.onStarted();
        const trimmed = email.trim();
        const kit = await call("create_vault", { password, email: trimmed === "" ? null : trimmed, withRecoveryCode: withCode });
        setPassword("");
        setConfirm("");
        props.onCreated(kit);
      },
      (failure) => setError(errorMessage(failure)),
    );
  };

  return (
    <form className="setup-step" onSubmit={submit} noValidate>
      <StepIndicator step={1} />
      <div className="eyebrow">CREATE YOUR VAULT</div>
      <h1 className="setup-title">创建保险库</h1>
      <p className="setup-text">主密码只存在于你的记忆里，不会离开这台电脑。请选一个记得住、别人猜不到的长句子。</p>
      <label className="field">
        <span className="field-label">邮箱（可选，将来登录同步服务用）</span>
        <SecretInput
          icon={<Mail size={15} />}
          type="email"
          placeholder="you@example.com"
          value={email}
          readOnly={busy}
          id={fields.id("email")}
          aria-invalid={fields.invalid("email")}
          onChange={edit(setEmail)}
        />
        {fieldErrors.email && <FieldError>{fieldErrors.email}</FieldError>}
      </label>
      <NewPasswordFields
        label="主密码"
        password={password}
        confirm={confirm}
        errors={fieldErrors}
        ids={{ password: fields.id("password"), confirm: fields.id("confirm") }}
        readOnly={busy}
        autoFocus
        onPassword={edit(setPassword)}
        onConfirm={edit(setConfirm)}
      />
      <div className="switch-row">
        <div>
          <label htmlFor="with-code" className="switch-title">生成恢复码</label>
          <div className="switch-text">忘记主密码时，用恢复码 + Secret Key 重设主密码。</div>
        </div>
        <Switch id="with-code" checked={withCode} onCheckedChange={setWithCode} disabled={busy} />
      </div>
      {error && <Alert>{error}</Alert>}
      <button type="submit" className="btn btn-primary btn-lg btn-block" disabled={busy}>
        {busy ? (
          <>
            <Spinner /> {keyringWaiting ? kKeyringWaitingText : "正在生成密钥…"}
          </>
        ) : (
          <>
            创建保险库 <ArrowRight size={16} />
          </>
        )}
      </button>
      <p className="setup-switch">
        已经在别的电脑上用过？
        <button type="button" className="link" onClick={props.onLogin}>
          登录已有账号
        </button>
      </p>
    </form>
  );
}
