// The unlock form shared by the main window's unlock view and the compact panel view.
import "./unlock.css";
import { Fingerprint, Info, KeyRound, Lock } from "lucide-react";
import { forwardRef, useImperativeHandle, useRef, useState, type FormEvent } from "react";
import { call } from "../../api/commands";
import { errorCode, errorMessage } from "../../api/errors";
import type { VaultStatus } from "../../api/types";
import { Alert, FieldError, Spinner } from "../../components/basics";
import { kKeyringWaitingText, useKeyringWaiting } from "../../stores/keyringWaiting";
import { SecretInput } from "../../components/inputs";
import { kPasswordMissing } from "../../lib/formChecks";
import { canUseBiometric, unlockHint } from "./unlockHint";

export interface UnlockFormHandle {
  focusPassword: () => void;
}

export const UnlockForm = forwardRef<UnlockFormHandle, { status: VaultStatus; compact?: boolean }>(
  function UnlockForm({ status, compact }, ref) {
    const [password, setPassword] = useState("");
    const [secretKey, setSecretKey] = useState("");
    const [needKey, setNeedKey] = useState(!status.secret_key_on_device);
    const [busy, setBusy] = useState<"none" | "password" | "biometric">("none");
    const keyringWaiting = useKeyringWaiting();
    const [error, setError] = useState("");
    const [passwordMissing, setPasswordMissing] = useState(false);
    const passwordRef = useRef<HTMLInputElement>(null);
    const keyRef = useRef<HTMLInputElement>(null);

    useImperativeHandle(ref, () => ({ focusPassword: () => passwordRef.current?.focus() }));

    const focusAfter = (target: "key" | "password") => {
      // The Secret Key field may appear with this very failure, so focus after it is drawn.
      window.setTimeout(() => {
        const el = target === "key" ? keyRef.current : passwordRef.current;
        el?.focus();
        el?.select();
      }, 0);
    };

    const unlock = (e?: FormEvent) => {
      e?.preventDefault();
      if (busy !== "none") return;
      if (password === "") {
        setPasswordMissing(true);
        passwordRef.current?.focus();
        return;
      }
      setBusy("password");
      setError("");
      call("unlock_with_password", { password, secretKey: needKey && secretKey !== "" ? secretKey : null }).then(
        () => {
          setPassword("");
          setBusy("none");
        },
        (failure) => {
          const code = errorCode(failure);
          if (code === "secret_key_missing") setNeedKey(true);
          setError(errorMessage(failure));
          setBusy("none");
          focusAfter(code === "secret_key_missing" || code === "secret_key_format" ? "key" : "password");
        },
      );
    };

    const unlockBiometric = () => {
      if (busy !== "none") return;
      setBusy("biometric");
      setError("");
      call("unlock_with_biometric").then(
        () => setBusy("none"),
        (failure) => {
          setBusy("none");
          if (errorCode(failure) !== "cancelled") setError(errorMessage(failure));
          passwordRef.current?.focus();
        },
      );
    };

    const hint = unlockHint(status);
    const locked = busy !== "none";
    return (
      <form className={"unlock-form" + (compact ? " compact" : "")} onSubmit={unlock} noValidate>
        <label className="field">
          {!compact && <span className="field-label">主密码</span>}
          <SecretInput
            ref={passwordRef}
            icon={<Lock size={15} />}
            secret
            autoFocus
            autoComplete="current-password"
            aria-label="主密码"
            placeholder={compact ? "主密码" : "输入你的主密码"}
            value={password}
            readOnly={locked}
            aria-invalid={passwordMissing || undefined}
            onChange={(e) => {
              setPassword(e.target.value);
              setPasswordMissing(false);
              setError("");
            }}
          />
          {passwordMissing && <FieldError>{kPasswordMissing}</FieldError>}
        </label>
        {needKey && (
          <label className="field">
            {!compact && <span className="field-label">Secret Key</span>}
            <SecretInput
              ref={keyRef}
              icon={<KeyRound size={15} />}
              className="mono"
              spellCheck={false}
              aria-label="Secret Key"
              placeholder={compact ? "Secret Key（QM1-…）" : "QM1-XXXXXX-XXXXX-XXXXX-XXXXX-XXXXX"}
              value={secretKey}
              readOnly={locked}
              onChange={(e) => {
                setSecretKey(e.target.value);
                setError("");
              }}
            />
            {!compact && (
              <span className="field-note">本机没有保存 Secret Key，请照恢复包输入，验证通过后会存进系统密钥库。</span>
            )}
          </label>
        )}
        {error && <Alert>{error}</Alert>}
        <button type="submit" className="btn btn-primary btn-lg btn-block" disabled={locked}>
          {busy === "password" ? (
            <>
              <Spinner /> {keyringWaiting ? kKeyringWaitingText : "正在解锁…"}
            </>
          ) : (
            "解锁"
          )}
        </button>
        {hint && (
          <p className="unlock-hint">
            <Info size={13} /> {hint}
          </p>
        )}
        {!compact && canUseBiometric(status) && (
          <>
            <div className="divider-or">或</div>
            <button type="button" className="btn btn-outline btn-block" onClick={unlockBiometric} disabled={locked}>
              {busy === "biometric" ? <Spinner /> : <Fingerprint size={16} />} 使用 Windows Hello
            </button>
          </>
        )}
      </form>
    );
  },
);
