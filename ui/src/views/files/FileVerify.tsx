// The identity check before a sensitive file is shown: the panel (biometric first, with the
// master password as its fallback), the dialog around it and the gate that asks only when the
// back end's five-minute window is closed.
import { Fingerprint, Lock } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { call } from "../../api/commands";
import { errorCode, errorMessage } from "../../api/errors";
import { Dialog } from "../../components/Dialog";
import { Alert, Spinner } from "../../components/basics";
import { SecretInput } from "../../components/inputs";
import { useBusy } from "../../components/useBusy";
import { useBiometricSupported } from "../../stores/biometricSupport";

const kBiometric = "Windows Hello";

export function FileVerifyPanel(props: {
  name: string | null;
  auto?: boolean;
  onVerified: () => void;
  onCancel?: () => void;
}) {
  const { onVerified } = props;
  const [mode, setMode] = useState<"biometric" | "password">("biometric");
  const [waiting, setWaiting] = useState(false);
  const [fallback, setFallback] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [password, setPassword] = useState("");
  const { busy, run } = useBusy();
  const input = useRef<HTMLInputElement>(null);
  const started = useRef(false);
  // Without a biometric facility the master password is the only check offered.
  const supported = useBiometricSupported();

  const biometric = useCallback(() => {
    setWaiting(true);
    setFailure(null);
    call("file_verify").then(
      () => {
        setWaiting(false);
        onVerified();
      },
      (e) => {
        setWaiting(false);
        const code = errorCode(e);
        if (code === "cancelled") return;
        if (code === "biometric_unavailable") {
          setFallback(errorMessage(e));
          setMode("password");
        } else setFailure(errorMessage(e));
      },
    );
  }, [onVerified]);

  useEffect(() => {
    if (supported === false) setMode("password");
    else if (supported && (props.auto ?? true) && !started.current) {
      started.current = true;
      biometric();
    }
  }, [supported, props.auto, biometric]);
  useEffect(() => {
    if (mode === "password") input.current?.focus();
  }, [mode]);

  const submit = () => {
    if (password === "") {
      input.current?.focus();
      return;
    }
    void run(
      async () => {
        setFailure(null);
        await call("file_verify_password", { password });
        setPassword("");
        onVerified();
      },
      (e) => {
        setFailure(errorMessage(e));
        input.current?.select();
      },
    );
  };

  return (
    <div className="verify-panel">
      <span className="verify-icon">
        <Lock size={20} />
      </span>
      <div className="verify-title">验证后查看</div>
      <p className="verify-text">
        {props.name ? `「${props.name}」标记为高敏感。` : "这个文件标记为高敏感。"}
        验证通过后 5 分钟内不用重复验证，锁定后失效。
      </p>
      {supported === null ? (
        <Spinner />
      ) : mode === "biometric" ? (
        <>
          <button type="button" className="btn btn-primary btn-block" disabled={waiting} onClick={biometric}>
            {waiting ? <Spinner /> : <Fingerprint size={15} />}
            {waiting ? `等待 ${kBiometric}…` : `使用 ${kBiometric}`}
          </button>
          <button type="button" className="verify-switch" onClick={() => setMode("password")}>
            改用主密码
          </button>
        </>
      ) : (
        <form
          className="verify-form"
          onSubmit={(e) => {
            e.preventDefault();
            submit();
          }}
        >
          {fallback && <Alert tone="amber">{fallback}</Alert>}
          <SecretInput
            ref={input}
            secret
            value={password}
            onChange={(e) => setPassword(e.target.value)}
            placeholder="主密码"
            aria-label="主密码"
          />
          <button type="submit" className="btn btn-primary btn-block" disabled={busy}>
            {busy && <Spinner />}验证
          </button>
          {!fallback && supported && (
            <button type="button" className="verify-switch" onClick={() => setMode("biometric")}>
              改用 {kBiometric}
            </button>
          )}
        </form>
      )}
      {failure && <Alert>{failure}</Alert>}
      {props.onCancel && (
        <button type="button" className="btn btn-outline btn-block" onClick={props.onCancel}>
          取消
        </button>
      )}
    </div>
  );
}

// ensure(name): true at once inside the back end's window, else the dialog's outcome.
export function useFileVerifyGate(): { ensure: (name: string) => Promise<boolean>; dialog: ReactNode } {
  const [asking, setAsking] = useState<{ name: string; resolve: (ok: boolean) => void } | null>(null);
  const ensure = useCallback(
    (name: string) =>
      call("file_verified").then(
        (open) => open,
        () => false,
      ).then((open) => (open ? true : new Promise<boolean>((resolve) => setAsking({ name, resolve })))),
    [],
  );
  const finish = (ok: boolean) => {
    asking?.resolve(ok);
    setAsking(null);
  };
  const dialog = (
    <Dialog
      open={asking !== null}
      onOpenChange={(open) => !open && finish(false)}
      title={<span className="sr-only">验证后查看</span>}
      description={<span className="sr-only">高敏感文件需要验证身份</span>}
      width="380px"
    >
      {asking && <FileVerifyPanel name={asking.name} onVerified={() => finish(true)} />}
    </Dialog>
  );
  return { ensure, dialog };
}
