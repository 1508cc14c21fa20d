// Signing in on a new device with an existing sync account.
import { ArrowRight, KeyRound, Lock, Mail } from "lucide-react";
import { useState, type FormEvent } from "react";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import { Alert, Spinner } from "../../components/basics";
import { kKeyringWaitingText, useKeyringWaiting } from "../../stores/keyringWaiting";
import { SecretInput } from "../../components/inputs";

export function LoginDeviceView(props: { onCreate: () => void }) {
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [secretKey, setSecretKey] = useState("");
  const [busy, setBusy] = useState(false);
  const keyringWaiting = useKeyringWaiting();
  const [error, setError] = useState("");
  const ready = email !== "" && password !== "" && secretKey !== "";

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (busy || !ready) return;
    setBusy(true);
    setError("");
    call("sync_login_new_device", { email, password, secretKey }).then(
      () => {
        setBusy(false);
        setPassword("");
      },
      (failure) => {
        setBusy(false);
        setError(errorMessage(failure));
      },
    );
  };

  return (
    <form className="setup-step" onSubmit={submit} noValidate>
      <div className="eyebrow">SIGN IN ON THIS DEVICE</div>
      <h1 className="setup-title">登录已有账号</h1>
      <p className="setup-text">用邮箱、主密码和恢复包上的 Secret Key 登录，数据会从服务器同步到这台电脑。</p>
      <label className="field">
        <span className="field-label">邮箱</span>
        <SecretInput
          icon={<Mail size={15} />}
          type="email"
          autoFocus
          placeholder="you@example.com"
          value={email}
          readOnly={busy}
          onChange={(e) => setEmail(e.target.value)}
        />
      </label>
      <label className="field">
        <span className="field-label">主密码</span>
        <SecretInput
          icon={<Lock size={15} />}
          secret
          placeholder="输入主密码"
          value={password}
          readOnly={busy}
          onChange={(e) => setPassword(e.target.value)}
        />
      </label>
      <label className="field">
        <span className="field-label">Secret Key</span>
        <SecretInput
          icon={<KeyRound size={15} />}
          className="mono"
          spellCheck={false}
          placeholder="QM1-XXXXXX-XXXXX-XXXXX-XXXXX-XXXXX"
          value={secretKey}
          readOnly={busy}
          onChange={(e) => setSecretKey(e.target.value)}
        />
      </label>
      {error && <Alert>{error}</Alert>}
      <button type="submit" className="btn btn-primary btn-lg btn-block" disabled={busy || !ready}>
        {busy ? (
          <>
            <Spinner /> {keyringWaiting ? kKeyringWaitingText : "正在登录并解密…"}
          </>
        ) : (
          <>
            登录并同步 <ArrowRight size={16} />
          </>
        )}
      </button>
      <p className="setup-switch">
        第一次使用？
        <button type="button" className="link" onClick={props.onCreate}>
          创建新的保险库
        </button>
      </p>
    </form>
  );
}
