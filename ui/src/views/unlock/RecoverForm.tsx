// The way back in when the master password is forgotten: the recovery code, the Secret Key when
// this device does not keep it, and a new master password. Success unlocks the vault and the
// window moves on with "vault-changed".
import { ArrowLeft, KeyRound } from "lucide-react";
import { useState, type ChangeEvent, type FormEvent } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorCode, errorMessage } from "../../api/errors";
import type { VaultStatus } from "../../api/types";
import { Alert, FieldError, Spinner } from "../../components/basics";
import { SecretInput } from "../../components/inputs";
import { NewPasswordFields } from "../../components/NewPasswordFields";
import { useBusy } from "../../components/useBusy";
import { useFieldErrors } from "../../components/useFieldErrors";
import { newMasterPasswordRefusal } from "../../lib/password";
import { kRecoveryCodeFormatError, kRecoveryCodePattern, recoveryCodeText } from "../../lib/recoveryCode";

type FieldName = "code" | "key" | "password" | "confirm";

const kRecoveredTitle = "主密码已重设，保险库已解锁";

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
  // Busy on from the start of a recovery until it fails: after it the window turns to the shell.
  const { busy, run } = useBusy({ stayBusy: true });
  const [error, setError] = useState("");
  const fields = useFieldErrors<FieldName>({ code, key: secretKey, password, confirm });
  const fieldErrors = fields.errors;

  const edit = (set: (v: string) => void) => (e: ChangeEvent<HTMLInputElement>) => {
    set(e.target.value);
    setError("");
  };

  const fail = (failure: unknown) => {
    const text = errorMessage(failure);
    switch (errorCode(failure)) {
      case "wrong_recovery_code":
        fields.refuse("code", text);
        return;
      case "secret_key_missing":
      case "secret_key_format":
        // The field may appear with this very failure; it takes the focus once drawn.
        setNeedKey(true);
        fields.refuse("key", text);
        return;
      default:
        setError(text);
    }
  };

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    const shown = recoveryCodeText(code);
    if (!shown) return fields.refuse("code", kRecoveryCodeFormatError);
    const refused = newMasterPasswordRefusal(password, confirm);
    if (refused) return fields.refuse(refused.field, refused.text);
    const typedKey = needKey && secretKey.trim() !== "" ? secretKey : null;
    void run(async () => {
      fields.clearAll();
      setError("");
      try {
        await call("recover", { recoveryCode: shown, secretKey: typedKey, newPassword: password });
      } catch (failure) {
        if (!(await unlockedAfterFailure())) throw failure;
        // Other devices still need the old password until the server learns the new one, so the
        // warning stays until the user closes it.
        toast.warning(kRecoveredTitle, {
          description: errorMessage(failure),
          duration: Infinity,
          closeButton: true,
        });
        return;
      }
      // The window turns to the unlocked shell on "vault-changed"; this form goes with it. The
      // copy of the vault key under the recovery code is left as it was, so the code still works.
      toast.success(kRecoveredTitle, { description: "恢复码没有变，以后忘记主密码时还能用它重设。" });
      setPassword("");
      setConfirm("");
    }, fail);
  };

  return (
    <form className="unlock-form" onSubmit={submit} noValidate>
      <label className="field">
        <span className="field-label">恢复码</span>
        <SecretInput
          id={fields.id("code")}
          className="mono recovery-code"
          spellCheck={false}
          autoFocus
          autoComplete="off"
          placeholder={kRecoveryCodePattern}
          value={code}
          readOnly={busy}
          aria-invalid={fields.invalid("code")}
          onChange={edit(setCode)}
          // A code typed or pasted in any spacing is shown the way the recovery kit prints it.
          onBlur={() => setCode((typed) => recoveryCodeText(typed) ?? typed)}
        />
        {fieldErrors.code && <FieldError>{fieldErrors.code}</FieldError>}
      </label>
      {needKey && (
        <label className="field">
          <span className="field-label">Secret Key</span>
          <SecretInput
            id={fields.id("key")}
            icon={<KeyRound size={15} />}
            className="mono"
            spellCheck={false}
            autoComplete="off"
            placeholder="QM1-XXXXXX-XXXXX-XXXXX-XXXXX-XXXXX"
            value={secretKey}
            readOnly={busy}
            aria-invalid={fields.invalid("key")}
            onChange={edit(setSecretKey)}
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
        ids={{ password: fields.id("password"), confirm: fields.id("confirm") }}
        readOnly={busy}
        onPassword={edit(setPassword)}
        onConfirm={edit(setConfirm)}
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
