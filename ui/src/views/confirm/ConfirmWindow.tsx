// The SSH signing confirmation window: the first signing request the agent queued, with the key,
// the requesting programs and the host, a countdown to the agent's own refusal, and the answer.
import { KeyRound, Terminal } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { call } from "../../api/commands";
import type { ConfirmAnswer, ConfirmRequest } from "../../api/types";
import { Alert, WindowWait } from "../../components/basics";
import { Checkbox } from "../../components/inputs";
import { programLabel, secondsLeft } from "../../lib/confirm";
import { useEvent, useLatestLoad } from "../../stores/useEvent";
import "./confirm.css";

// An Enter sooner than this after a request appears was meant for another window.
export const kEnterGuardMs = 1000;
const kTickMs = 500;

// The request shown: `undefined` while the back end has not said (the window opens with the
// waiting view, not with "no request", as it opens for a request on its way), null when it
// said there is none.
function usePendingConfirm() {
  const [request, setRequest] = useState<ConfirmRequest | null | undefined>(undefined);
  const [queued, setQueued] = useState(0);
  const [shownAt, setShownAt] = useState(0);
  const [remember, setRemember] = useState(false);
  const shownId = useRef<number | null>(null);
  const start = useLatestLoad();

  const reload = useCallback(() => {
    start(
      () => call("ssh_confirm_pending"),
      (r) => {
        const pending = r.ok ? r.value : null;
        if (!pending) {
          shownId.current = null;
          setRequest(null);
          setQueued(0);
          return;
        }
        if (pending.request.id !== shownId.current) {
          shownId.current = pending.request.id;
          setShownAt(Date.now());
          setRemember(false);
        }
        setRequest(pending.request);
        setQueued(pending.queued);
      },
    );
  }, [start]);

  useEffect(reload, [reload]);
  useEvent("agent-confirm", reload);
  // The window is hidden once the queue is empty and shown again for the next request: what it
  // showed last is not news then, so it comes back with the waiting view until the reload.
  useEffect(() => {
    const onVisibility = () => {
      if (document.visibilityState !== "hidden") return;
      shownId.current = null;
      setRequest(undefined);
    };
    document.addEventListener("visibilitychange", onVisibility);
    return () => document.removeEventListener("visibilitychange", onVisibility);
  }, []);

  const answer = useCallback(
    (id: number, value: ConfirmAnswer) => {
      // Off the screen at once; what the agent still waits for comes back with the reload.
      shownId.current = null;
      setRequest(undefined);
      call("ssh_confirm_answer", { id, answer: value }).then(reload, reload);
    },
    [reload],
  );
  return { request, queued, shownAt, remember, setRemember, answer };
}

function useNow(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = window.setInterval(() => setNow(Date.now()), kTickMs);
    return () => window.clearInterval(timer);
  }, []);
  return now;
}

export function ConfirmWindow() {
  const { request, queued, shownAt, remember, setRemember, answer } = usePendingConfirm();
  const now = useNow();

  const allow = useCallback(() => {
    if (request) answer(request.id, remember ? "remember" : "once");
  }, [request, remember, answer]);
  const deny = useCallback(() => {
    if (request) answer(request.id, "deny");
  }, [request, answer]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!request) return;
      if (e.key === "Escape") {
        e.preventDefault();
        deny();
      } else if (e.key === "Enter") {
        e.preventDefault();
        if (Date.now() - shownAt >= kEnterGuardMs) allow();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [request, shownAt, allow, deny]);

  if (request === undefined)
    return (
      <main className="confirm-window">
        <WindowWait />
      </main>
    );
  if (request === null) {
    return (
      <main className="confirm-window confirm-empty">
        <p>没有待确认的请求</p>
      </main>
    );
  }
  const left = secondsLeft(request.deadline, now);
  return (
    <main className="confirm-window">
      <header className="confirm-head">
        <div className="confirm-tile">
          <KeyRound size={22} />
        </div>
        <div>
          <h1 className="confirm-title">{programLabel(request)} 请求使用私钥</h1>
          <p className="confirm-sub">
            {request.locked ? "保险库已锁定，按“锁定后继续提供”签名" : "通过 Quivermarsh 的 SSH Agent 签名"}
          </p>
        </div>
      </header>
      <dl className="card confirm-card">
        <div className="confirm-row">
          <dt>私钥</dt>
          <dd>
            <div className="confirm-key">{request.key_name}</div>
            <div className="mono confirm-fp">{request.fingerprint}</div>
          </dd>
        </div>
        {request.commands.length > 0 && (
          <div className="confirm-row">
            <dt>程序</dt>
            <dd className="mono confirm-programs">
              <Terminal size={13} />
              <span>{request.commands.join(" → ")}</span>
            </dd>
          </div>
        )}
        {request.host && (
          <div className="confirm-row">
            <dt>主机</dt>
            <dd className="mono">{request.host}</dd>
          </div>
        )}
      </dl>
      {request.forwarded && (
        <Alert tone="amber">
          这个请求经 Agent 转发（ssh -A）从别的机器过来。那台机器上的管理员也能发起这种请求。
        </Alert>
      )}
      <label className="confirm-remember">
        <Checkbox checked={remember} onCheckedChange={setRemember} />
        <span>
          {request.locked ? "保险库锁定期间，" : "本次解锁期间，"}
          <strong>{request.origin}</strong> 使用这把私钥不再询问
        </span>
      </label>
      <footer className="confirm-foot">
        <span className={left <= 10 ? "confirm-countdown urgent" : "confirm-countdown"}>
          {left} 秒后自动拒绝
          {queued > 1 && ` · 还有 ${queued - 1} 个请求`}
        </span>
        <div className="confirm-actions">
          <button type="button" className="btn btn-outline" onClick={deny}>
            拒绝
          </button>
          <button type="button" className="btn btn-primary" onClick={allow}>
            允许
          </button>
        </div>
      </footer>
    </main>
  );
}
