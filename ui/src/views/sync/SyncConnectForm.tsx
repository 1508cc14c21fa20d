// Connecting this vault to an account server: registering with an invitation or logging in to an
// account this vault already belongs to, beside what connecting does. A login to an account this
// vault does not belong to offers the switch to it.
import { useState, type FormEvent } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorCode, errorMessage } from "../../api/errors";
import { Spinner } from "../../components/basics";
import { SignInFields, signInReady, useSignIn } from "../../components/SignInFields";
import { useBusy } from "../../components/useBusy";
import { SecretInput } from "../../components/inputs";
import { serverHost } from "../../lib/format";
import { SwitchAccountDialog } from "./SwitchAccountDialog";

type Mode = "register" | "login";

const kSteps: [string, string][] = [
  ["用本机保险库注册", "账号 ID、盐和包装好的 Vault Key 原样上传，服务器拿不到主密码和 Secret Key。"],
  ["上传全部条目", "条目在本机加密后上传，服务器只看到随机 ID、密文大小和更新时间。"],
  ["在其他电脑登录", "用邮箱、主密码和 Secret Key 登录，数据自动同步下来。"],
];

export function SyncConnectForm(props: { defaultServer: string; onConnected: () => void }) {
  const [mode, setMode] = useState<Mode>("register");
  const signIn = useSignIn();
  const { email, password } = signIn.values;
  const [invite, setInvite] = useState("");
  const { busy, run } = useBusy();
  // The e-mail of an account this vault does not belong to, while the switch is offered.
  const [switchTo, setSwitchTo] = useState<string | null>(null);
  const ready = signInReady(signIn.values, { email: true });

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (busy || !ready) return;
    const inviteCode = mode === "register" && invite !== "" ? invite : null;
    void run(
      async () => {
        await call("sync_connect", { email, password, inviteCode, mode });
        signIn.clearPassword();
        toast.success(mode === "register" ? "账号已创建，开始同步" : "已连接，开始同步");
        props.onConnected();
      },
      (failure) => {
        if (mode === "login" && errorCode(failure) === "account_mismatch") setSwitchTo(email);
        else toast.error(errorMessage(failure));
      },
    );
  };

  return (
    <div className="sync-connect">
      <form className="card sync-connect-form" onSubmit={submit} noValidate>
        <div className="segmented" role="tablist">
          {(["register", "login"] as const).map((m) => (
            <button
              key={m}
              type="button"
              role="tab"
              aria-selected={mode === m}
              className={"segment" + (mode === m ? " on" : "")}
              onClick={() => setMode(m)}
              disabled={busy}
            >
              {m === "register" ? "用邀请码注册" : "登录已有账号"}
            </button>
          ))}
        </div>
        <div className="sync-server">
          服务器 <span className="mono">{serverHost(props.defaultServer)}</span>
        </div>
        <SignInFields
          values={signIn.values}
          onChange={signIn.change}
          busy={busy}
          email={{ label: "邮箱" }}
          password={{
            label: "本机主密码（再次确认）",
            note:
              mode === "login" &&
              "本机保险库原本就属于这个账号时（如断开后重新连接）直接连上；如果账号是在其他电脑上建的，接下来可以选择把本机数据并入它",
          }}
        />
        {mode === "register" && (
          <label className="field">
            <span className="field-label">邀请码</span>
            <SecretInput
              className="mono sync-invite-input"
              placeholder="XXXX-XXXX-XXXX-XXXX"
              spellCheck={false}
              autoComplete="off"
              value={invite}
              readOnly={busy}
              onChange={(e) => setInvite(e.target.value)}
            />
            <span className="field-note">向服务器管理员索要；管理员本人首次注册可以留空</span>
          </label>
        )}
        <button type="submit" className="btn btn-primary btn-block" disabled={busy || !ready}>
          {busy && <Spinner />}
          {mode === "register" ? "注册并开始同步" : "登录并开始同步"}
        </button>
      </form>
      <aside className="card sync-explain" aria-label="连接后会发生什么">
        <div className="card-title">连接后会发生什么</div>
        <ol className="sync-steps">
          {kSteps.map(([title, text], i) => (
            <li key={title}>
              <span className="sync-step-no">{i + 1}</span>
              <div>
                <div className="sync-step-title">{title}</div>
                <div className="card-text">{text}</div>
              </div>
            </li>
          ))}
        </ol>
      </aside>
      <SwitchAccountDialog
        email={switchTo}
        onClose={() => setSwitchTo(null)}
        onSwitched={() => {
          signIn.clearPassword();
          props.onConnected();
        }}
      />
    </div>
  );
}
