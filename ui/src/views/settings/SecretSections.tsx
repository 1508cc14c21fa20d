// The settings page's two sections behind the master password: the Secret Key shown for a
// minute after a password check, and changing the master password.
import { useEffect, useState, type FormEvent } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { SecretKeyView } from "../../api/types";
import { Alert } from "../../components/basics";
import { SecretInput } from "../../components/inputs";
import { clipboardClearsText } from "../../lib/format";
import { newPasswordError } from "../../lib/settings";
import { useBusy } from "../../components/useBusy";

export const kSecretKeyShownSecs = 60;

export function SecretKeyPanel(props: { clipboardClearSecs: number }) {
  const [password, setPassword] = useState("");
  const { busy, run } = useBusy();
  const [shown, setShown] = useState<SecretKeyView | null>(null);
  const [left, setLeft] = useState(kSecretKeyShownSecs);

  const hide = () => {
    setShown(null);
    setPassword("");
  };

  // The countdown; at zero the key and the password are dropped.
  useEffect(() => {
    if (!shown) return;
    const started = Date.now();
    setLeft(kSecretKeyShownSecs);
    const timer = window.setInterval(() => {
      const remaining = kSecretKeyShownSecs - Math.floor((Date.now() - started) / 1000);
      if (remaining <= 0) hide();
      else setLeft(remaining);
    }, 1000);
    return () => window.clearInterval(timer);
  }, [shown]);

  const reveal = async (e: FormEvent) => {
    e.preventDefault();
    return run(
      async () => {
        setShown(await call("secret_key_reveal", { password }));
      },
    );
  };
  const copy = async () => {
    try {
      await call("secret_key_copy", { password });
      toast.success("已复制 Secret Key", { description: clipboardClearsText(props.clipboardClearSecs) });
    } catch (err) {
      toast.error(errorMessage(err));
    }
  };

  if (shown)
    return (
      <div className="secret-key-shown">
        <div className="secret-key-line">
          <code className="secret-key-box selectable mono">{shown.secret_key}</code>
          <button className="btn btn-outline btn-sm" onClick={() => void copy()}>
            复制
          </button>
          <button className="btn btn-outline btn-sm" onClick={hide}>
            隐藏
          </button>
        </div>
        <div className="settings-hint">
          {shown.email && <span>账号 {shown.email} · </span>}
          <span>{left} 秒后自动隐藏</span>
        </div>
        <Alert tone="amber">
          抄写或打印后离线保存，不要截图发到聊天软件或网盘。主密码、Secret Key、恢复码全部丢失时数据无法恢复。
        </Alert>
      </div>
    );
  return (
    <form className="secret-key-form" onSubmit={(e) => void reveal(e)}>
      <p className="card-text">
        Secret Key 在创建保险库时只显示过一次，本机把它存在了系统密钥库里。忘了抄时可以在这里查看；恢复码只存了加密结果，无法再次查看。
      </p>
      <div className="settings-inline">
        <SecretInput
          secret
          aria-label="主密码"
          placeholder="主密码"
          autoComplete="current-password"
          value={password}
          onChange={(e) => setPassword(e.target.value)}
        />
        <button className="btn btn-primary" type="submit" disabled={busy || password === ""}>
          {busy ? "验证中…" : "查看 Secret Key"}
        </button>
      </div>
    </form>
  );
}

export function MasterPasswordPanel() {
  const [current, setCurrent] = useState("");
  const [next, setNext] = useState("");
  const [again, setAgain] = useState("");
  const { busy, run } = useBusy();

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    const refused = newPasswordError(next, again);
    if (refused) {
      toast.error(refused);
      return;
    }
    return run(
      async () => {
        await call("change_password", { oldPassword: current, newPassword: next });
        toast.success("主密码已修改", { description: "请记住新主密码，旧主密码已失效" });
        setCurrent("");
        setNext("");
        setAgain("");
      },
    );
  };

  return (
    <form className="password-form" onSubmit={(e) => void submit(e)}>
      <label className="field">
        <span className="field-label">当前主密码</span>
        <SecretInput secret autoComplete="current-password" value={current} onChange={(e) => setCurrent(e.target.value)} />
      </label>
      <label className="field">
        <span className="field-label">新主密码</span>
        <SecretInput
          secret
          autoComplete="new-password"
          placeholder="至少 10 个字符"
          value={next}
          onChange={(e) => setNext(e.target.value)}
        />
      </label>
      <label className="field">
        <span className="field-label">再输入一次</span>
        <SecretInput
          secret
          autoComplete="new-password"
          placeholder="至少 10 个字符"
          value={again}
          onChange={(e) => setAgain(e.target.value)}
        />
      </label>
      <button className="btn btn-primary" type="submit" disabled={busy || current === "" || next === ""}>
        {busy ? "修改中…" : "修改主密码"}
      </button>
    </form>
  );
}
