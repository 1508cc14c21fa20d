// The way back in when the master password is forgotten: the recovery code, the Secret Key when
// this device does not keep it, and a new master password. Success unlocks the vault and the
// window moves on with "vault-changed".
import { ArrowLeft, KeyRound } from "lucide-react";
import { useRef, useState, type ChangeEvent, type FormEvent } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorCode, errorMessage } from "../../api/errors";
import type { VaultStatus } from "../../api/types";
import { Alert, FieldError, Spinner } from "../../components/basics";
import { SecretInput } from "../../components/inputs";
import { NewPasswordFields } from "../../components/NewPasswordFields";
import { newMasterPasswordRefusal } from "../../lib/password";
import { kRecoveryCodeFormatError, kRecoveryCodePlaceholder, recoveryCodeText } from "../../lib/recoveryCode";

type FieldName = "code" | "key" | "password" | "confirm";

// The recovery itself succeeded when the vault is unlocked afterwards: a failure then is the
// account server's, which kept the old password, and is a warning rather than a refusal.
async function unlockedAfterFailure(): Promise<boolean> {
  try {
    return (await call("status")).unlocked;
  } catch {
    return false;
  }
}

export function RecoverForm(props: { status: VaultStatus; onBack: () => void }) {
  const [code, setCode] = useState("");
  const [secretKey, setSecretKey] = useState("");
  const [needKey, setNeedKey] = useState(!props.status.secret_key_on_device);
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const [fieldErrors, setFieldErrors] = useState<Partial<Record<FieldName, string>>>({});
  const codeRef = useRef<HTMLInputElement>(null);
  const keyRef = useRef<HTMLInputElement>(null);

  const edit = (field: FieldName, set: (v: string) => void) => (e: ChangeEvent<HTMLInputElement>) => {
    set(e.target.value);
    setFieldErrors((errors) => ({ ...errors, [field]: undefined }));
    setError("");
  };

  // The Secret Key field may appear with this very failure, so focus after it is drawn.
  const focusLater = (target: "code" | "key") =>
    window.setTimeout(() => {
      const el = target === "key" ? keyRef.current : codeRef.current;
      el?.focus();
      el?.select();
    }, 0);

  const fail = async (failure: unknown) => {
    if (await unlockedAfterFailure()) {
      // Other devices still need the old password until the server learns the new one, so the
      // warning stays until the user closes it.
      toast.warning("主密码已重设，保险库已解锁", {
        description: errorMessage(failure),
        duration: Infinity,
        closeButton: true,
      });
      return;
    }
    setBusy(false);
    const text = errorMessage(failure);
    switch (errorCode(failure)) {
      case "wrong_recovery_code":
        setFieldErrors({ code: text });
        focusLater("code");
        return;
      case "secret_key_missing":
      case "secret_key_format":
        setNeedKey(true);
        setFieldErrors({ key: text });
        focusLater("key");
        return;
      default:
        setError(text);
    }
  };

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    const shown = recoveryCodeText(code);
    if (!shown) {
      setFieldErrors({ code: kRecoveryCodeFormatError });
      codeRef.current?.focus();
      return;
    }
    setCode(shown);
    const refused = newMasterPasswordRefusal(password, confirm);
    if (refused) return setFieldErrors({ [refused.field]: refused.text });
    setBusy(true);
    setFieldErrors({});
    setError("");
    const typedKey = needKey && secretKey.trim() !== "" ? secretKey : null;
    call("recover", { recoveryCode: shown, secretKey: typedKey, newPassword: password }).then(
      // The window turns to the unlocked shell on "vault-changed"; this form goes with it.
      () => {
        setPassword("");
        setConfirm("");
        setBusy(false);
      },
      (failure) => void fail(failure),
    );
  };

  return (
    <form className="unlock-form" onSubmit={submit} noValidate>
      <label className="field">
        <span className="field-label">恢复码</span>
        <SecretInput
          ref={codeRef}
          className="mono recovery-code"
          spellCheck={false}
          autoFocus
          autoComplete="off"
          placeholder={kRecoveryCodePlaceholder}
          value={code}
          readOnly={busy}
          aria-invalid={fieldErrors.code ? true : undefined}
          onChange={edit("code", setCode)}
          // A code typed or pasted in any spacing is shown the way the recovery kit prints it.
          onBlur={() => setCode((typed) => recoveryCodeText(typed) ?? typed)}
        />
        {fieldErrors.code && <FieldError>{fieldErrors.code}</FieldError>}
      </label>
      {needKey && (
        <label className="field">
          <span className="field-label">Secret Key</span>
          <SecretInput
            ref={keyRef}
            icon={<KeyRound size={15} />}
            className="mono"
            spellCheck={false}
            autoComplete="off"
            placeholder="QM1-XXXXXX-XXXXX-XXXXX-XXXXX-XXXXX"
            value={secretKey}
            readOnly={busy}
            aria-invalid={fieldErrors.key ? true : undefined}
            onChange={edit("key", setSecretKey)}
          />
          {fieldErrors.key ? (
            <FieldError>{fieldErrors.key}</FieldError>
          ) : (
            <span className="field-note">本机没有保存 Secret Key，请照恢复包输入。</span>
          )}
        </label>
      )}
      <NewPasswordFields
        label="新主密码"
        password={password}
        confirm={confirm}
        errors={fieldErrors}
        readOnly={busy}
        onPassword={edit("password", setPassword)}
        onConfirm={edit("confirm", setConfirm)}
      />
      {error && <Alert>{error}</Alert>}
      <button type="submit" className="btn btn-primary btn-lg btn-block" disabled={busy}>
        {busy ? (
          <>
            <Spinner /> 正在重设主密码…
          </>
        ) : (
          "重设主密码并解锁"
        )}
      </button>
      <button type="button" className="link unlock-switch" onClick={props.onBack} disabled={busy}>
        <ArrowLeft size={13} /> 返回解锁
      </button>
    </form>
  );
}
