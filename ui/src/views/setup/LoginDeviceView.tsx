// Signing in on a new device with an existing sync account.
import { ArrowRight } from "lucide-react";
import { useState, type FormEvent } from "react";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import { Alert, Spinner } from "../../components/basics";
import { SignInFields, signInReady, useSignIn } from "../../components/SignInFields";
import { useBusy } from "../../components/useBusy";
import { kKeyringWaitingText, useKeyringWaiting } from "../../stores/keyringWaiting";

export function LoginDeviceView(props: { onCreate: () => void }) {
  const signIn = useSignIn();
  const { busy, run } = useBusy();
  const keyringWaiting = useKeyringWaiting();
  const [error, setError] = useState("");
  const ready = signInReady(signIn.values, { email: true, secretKey: true });

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (busy || !ready) return;
    void run(
      async () => {
        setError("");
        await call("sync_login_new_device", signIn.values);
        signIn.clearPassword();
      },
      (failure) => setError(errorMessage(failure)),
    );
  };

  return (
    <form className="setup-step" onSubmit={submit} noValidate>
      <div className="eyebrow">SIGN IN ON THIS DEVICE</div>
      <h1 className="setup-title">登录已有账号</h1>
      <p className="setup-text">用邮箱、主密码和恢复包上的 Secret Key 登录，数据会从服务器同步到这台电脑。</p>
      <SignInFields
        values={signIn.values}
        onChange={signIn.change}
        busy={busy}
        email={{ label: "邮箱", autoFocus: true }}
        password={{ label: "主密码" }}
        secretKey={{ label: "Secret Key" }}
      />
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
