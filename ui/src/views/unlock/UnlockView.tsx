// The main window while the vault is locked.
import { LifeBuoy, Lock, ShieldCheck, Terminal } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import type { VaultStatus } from "../../api/types";
import { Alert, AppIcon, Kbd, Mountains } from "../../components/basics";
import { kTagline } from "../../lib/brand";
import { shortcutLabel } from "../../lib/format";
import { useShortcuts } from "../../stores/shellStores";
import { useEvent } from "../../stores/useEvent";
import { RecoverForm } from "./RecoverForm";
import { UnlockForm } from "./UnlockForm";

export const kAgentNoticeMs = 60_000;

// The SSH request notice: a text shows it for a minute from the newest event, null ends it. A
// notice sent while this view was not listening yet (the window's page was still loading) keeps
// to the same minute, counted from when it was sent.
function useAgentNotice(): string | null {
  const [notice, setNotice] = useState<string | null>(null);
  const timer = useRef<number | undefined>(undefined);
  useEvent("agent-unlock", (payload, ageMs) => {
    window.clearTimeout(timer.current);
    const left = kAgentNoticeMs - ageMs;
    if (typeof payload === "string" && payload !== "" && left > 0) {
      setNotice(payload);
      timer.current = window.setTimeout(() => setNotice(null), left);
    } else setNotice(null);
  });
  useEffect(() => () => window.clearTimeout(timer.current), []);
  return notice;
}

export function UnlockView(props: { status: VaultStatus }) {
  const notice = useAgentNotice();
  const shortcuts = useShortcuts();
  const [recovering, setRecovering] = useState(false);
  return (
    <div className="unlock-screen">
      <header className="unlock-header">
        <AppIcon size={32} />
        <div>
          <div className="brand-name">Quivermarsh</div>
          <div className="brand-tagline">{kTagline}</div>
        </div>
      </header>
      <main className="unlock-card">
        <div className="lock-tile">{recovering ? <LifeBuoy size={22} /> : <Lock size={22} />}</div>
        <h1 className="unlock-title">{recovering ? "用恢复码重设主密码" : "解锁保险库"}</h1>
        <p className="unlock-line">
          {recovering ? "输入恢复包上的恢复码，再设一个新的主密码" : "输入主密码，接着上次的工作继续"}
        </p>
        {notice && (
          <Alert tone="teal">
            <Terminal size={14} />
            <span>
              <strong>{notice}</strong> 正在通过 SSH Agent 请求私钥，解锁后会自动继续；关闭窗口即拒绝这次请求。
            </span>
          </Alert>
        )}
        {recovering ? (
          <RecoverForm status={props.status} onBack={() => setRecovering(false)} />
        ) : (
          <>
            {props.status.password_required && (
              <Alert tone="amber">已超过 14 天没有输入主密码，这次请输入主密码，防止遗忘。</Alert>
            )}
            <UnlockForm status={props.status} />
            <button type="button" className="link unlock-switch" onClick={() => setRecovering(true)}>
              忘记主密码？用恢复码重设
            </button>
          </>
        )}
      </main>
      <footer className="unlock-foot">
        <ShieldCheck size={14} className="ok" /> 零知识加密，主密码不会离开这台电脑
        {shortcuts.lock && (
          <>
            {" · "}
            <Kbd>{shortcutLabel(shortcuts.lock)}</Kbd> 随时锁定
          </>
        )}
      </footer>
      <Mountains />
    </div>
  );
}
