// How the vault's keys reach SSH clients: the agent's state and the keys it offers, recent
// signings, the switch between the agent, key files and neither (asking first where files are
// written or removed), the set-up of ssh, keeping keys while locked and the key files' state.
import { FileKey, KeyRound, RotateCw, ShieldOff } from "lucide-react";
import { useState, type ReactNode } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import type { AgentInfo, SshMode } from "../../api/types";
import { CopyCodeButton } from "../../components/badges";
import { Alert, Chip, Spinner } from "../../components/basics";
import { Dialog } from "../../components/Dialog";
import { Switch } from "../../components/inputs";
import { relativeTime } from "../../lib/format";
import {
  kSshModes, leaveFilesText, modeChangeAsks, modeChangeToast, modeLabel, shortSshPath,
} from "../../lib/ssh";
import { useBusy } from "../../components/useBusy";

type Question = { kind: "persist" } | { kind: "enter-files" } | { kind: "leave-files"; to: SshMode };

export function AgentCard(props: { info: AgentInfo; onReload: () => void; onOpenKey: (id: string) => void }) {
  const { info, onReload } = props;
  const { busy, run: runBusy } = useBusy();
  const [question, setQuestion] = useState<Question | null>(null);
  const [recentShown, setRecentShown] = useState(false);
  const [snippetShown, setSnippetShown] = useState(false);
  const agentMode = info.mode === "agent";

  // Runs one card action with the card busy; its success text, then the state read again.
  const run = <T,>(action: () => Promise<T>, done: (value: T) => void) =>
    runBusy(
      async () => {
        try {
          done(await action());
        } finally {
          setQuestion(null);
          onReload();
        }
      },
    );

  const setMode = (mode: SshMode) =>
    run(
      () => call("ssh_set_mode", { mode }),
      (left) => {
        const told = modeChangeToast(mode, left);
        if (told.warning) toast.warning(told.title, { description: told.description });
        else toast.success(told.title);
      },
    );

  const chooseMode = (mode: SshMode) => {
    if (mode === info.mode) return;
    if (!modeChangeAsks(info.mode, mode)) void setMode(mode);
    else setQuestion(mode === "files" ? { kind: "enter-files" } : { kind: "leave-files", to: mode });
  };

  const setPersist = (enabled: boolean) =>
    run(
      () => call("ssh_agent_persist", { enabled }),
      () => toast.success(enabled ? "已开启锁定后继续提供" : "已关闭锁定后继续提供，缓存已删除"),
    );

  const restart = () => run(() => call("ssh_agent_restart"), () => toast.success("已重新启动 SSH Agent"));
  const setup = () =>
    run(
      () => call("ssh_agent_setup"),
      () => toast.success("已配置，新开的终端里 ssh 和 git 会使用这个 Agent"),
    );

  return (
    <section className="card agent-card" aria-busy={busy}>
      <div className="agent-head">
        <span className="badge tone-teal agent-icon" aria-hidden>
          {info.mode === "files" ? <FileKey size={18} /> : info.mode === "off" ? <ShieldOff size={18} /> : <KeyRound size={18} />}
        </span>
        <div className="agent-heading">
          <div className="agent-title">
            {info.mode === "files" ? "私钥文件" : info.mode === "off" ? "不提供给 ssh" : "SSH Agent"}
            {agentMode && <AgentStatus info={info} />}
          </div>
          <div className="agent-line">{secondLine(info, props.onOpenKey)}</div>
        </div>
        {agentMode && info.recent.length > 0 && (
          <button type="button" className="btn btn-outline btn-sm" aria-expanded={recentShown} onClick={() => setRecentShown((s) => !s)}>
            最近签名 {info.recent.length}
          </button>
        )}
      </div>

      {agentMode && recentShown && <RecentUses info={info} />}

      <div className="segmented agent-modes" role="radiogroup" aria-label="私钥的使用方式">
        {kSshModes.map(({ mode, label }) => (
          <button
            key={mode}
            type="button"
            role="radio"
            aria-checked={mode === info.mode}
            className={"segment" + (mode === info.mode ? " on" : "")}
            disabled={busy}
            onClick={() => chooseMode(mode)}
          >
            {label}
          </button>
        ))}
        {busy && <Spinner size={14} />}
      </div>

      {agentMode && info.error && (
        <div className="agent-error" role="alert">
          <span>{info.error}</span>
          <button type="button" className="btn btn-outline btn-sm" disabled={busy} onClick={() => void restart()}>
            <RotateCw size={13} /> 重新启动
          </button>
        </div>
      )}

      {agentMode && info.running && !info.setup.configured && (
        <div className="agent-setup">
          <p>ssh 还不会用这个 Agent：需要在 ~/.ssh/config 最前面加一段 IdentityAgent。</p>
          <div className="agent-setup-actions">
            <button type="button" className="btn btn-primary btn-sm" disabled={busy} onClick={() => void setup()}>
              一键配置
            </button>
            <button type="button" className="link" aria-expanded={snippetShown} onClick={() => setSnippetShown((s) => !s)}>
              {snippetShown ? "收起" : "查看内容"}
            </button>
          </div>
          {snippetShown && (
            <>
              <p className="field-note">
                会先把原文件备份为 config.bak-quivermarsh。也可以自己加到 {info.setup.config_path ?? "~/.ssh/config"}：
              </p>
              {info.setup.snippet && <CopyCodeButton text={info.setup.snippet} />}
            </>
          )}
        </div>
      )}

      {info.mode !== "off" && info.too_many && (
        <Alert tone="amber">
          提供了 {info.offered.length} 把私钥：ssh 会按顺序逐把尝试，服务器一般只允许试 6 次，后面的可能用不上。可以把不常用的关掉“提供给
          ssh”，或用分组区分。
        </Alert>
      )}

      {agentMode && (
        <div className="agent-persist">
          <div>
            <div className="field-label">锁定后继续提供</div>
            <div className="field-note">{persistHint(info)}</div>
          </div>
          <Switch
            label="锁定后继续提供"
            checked={info.persist}
            disabled={busy}
            onCheckedChange={(on) => (on ? setQuestion({ kind: "persist" }) : void setPersist(false))}
          />
        </div>
      )}

      {info.mode === "files" && info.files && <KeyFilesStatus files={info.files} />}

      <CardQuestion
        question={question}
        info={info}
        busy={busy}
        onClose={() => setQuestion(null)}
        onPersist={() => void setPersist(true)}
        onMode={(mode) => void setMode(mode)}
      />
    </section>
  );
}

function AgentStatus(props: { info: AgentInfo }) {
  const { info } = props;
  if (info.running)
    return (
      <span className="agent-status ok">
        <span className="dot dot-green" /> 运行中
      </span>
    );
  if (info.error)
    return (
      <span className="agent-status down">
        <span className="dot dot-red" /> 没有运行
      </span>
    );
  return (
    <span className="agent-status starting">
      <span className="dot dot-amber pulse" /> 正在启动…
    </span>
  );
}

function secondLine(info: AgentInfo, onOpenKey: (id: string) => void): ReactNode {
  if (info.mode === "files") return "私钥按顺序写在 ~/.ssh，ssh、git 和其他工具直接读文件，保险库锁定时也能用";
  if (info.mode === "off") return "ssh 和 git 用不到这里的私钥；需要时复制公钥或导出到文件";
  if (!info.running) return <span className="mono selectable">{info.endpoint}</span>;
  if (info.offered.length === 0)
    return (
      <>
        没有提供任何私钥
        {info.group && `（当前组「${info.group.name}」和公用里都没有开 Agent 的私钥）`}
      </>
    );
  return (
    <>
      按顺序提供 {info.offered.length} 把：
      {info.offered.map((k, i) => (
        <span key={k.id}>
          {i > 0 && " → "}
          <button type="button" className="link" onClick={() => onOpenKey(k.id)}>
            {k.name}
          </button>
          {k.from_group && "（当前组）"}
        </span>
      ))}
    </>
  );
}

function RecentUses(props: { info: AgentInfo }) {
  return (
    <ul className="agent-recent">
      {props.info.recent.map((use, i) => (
        <li key={i}>
          <span className={"dot " + (use.allowed ? "dot-green" : "dot-red")} />
          <span className="recent-time">{relativeTime(use.at)}</span>
          <span className="recent-key">{use.key_name}</span>
          <span className="recent-client">
            {use.client}
            {use.host && ` → ${use.host}`}
          </span>
          {!use.allowed && (
            <Chip tone="red" small>
              已拒绝
            </Chip>
          )}
        </li>
      ))}
    </ul>
  );
}

function persistHint(info: AgentInfo): string {
  if (!info.persist) return "保险库锁定、重启后不用解锁也能用私钥（有风险，开启前会说明）";
  if (info.cache)
    return `锁定时提供 ${info.cache.count} 把私钥（${relativeTime(info.cache.saved_at)}存的缓存），签名前确认照常`;
  return "下次解锁后生效";
}

function KeyFilesStatus(props: { files: NonNullable<AgentInfo["files"]> }) {
  const { files } = props;
  return (
    <div className="key-files">
      {files.files.length === 0 ? (
        <p className="field-note">还没有写入私钥文件：当前组和公用里没有开“提供给 ssh”的私钥。</p>
      ) : (
        <ul className="key-file-list">
          {files.files.map((f) => (
            <li key={f.path}>
              <span className={"mono" + (f.exists ? "" : " gone")}>{shortSshPath(f.path)}</span>
              {f.default_path && (
                <Chip tone="teal" small>
                  默认位置
                </Chip>
              )}
              {!f.exists && (
                <Chip tone="red" small>
                  文件已不在
                </Chip>
              )}
              <span className="key-file-name">{f.name}</span>
            </li>
          ))}
        </ul>
      )}
      {files.config_block && (
        <p className="field-note">已在 {shortSshPath(files.config_path)} 最前面按这个顺序列出 IdentityFile。</p>
      )}
      {files.backups.map((b) => (
        <p key={b.path} className="field-note">
          原有的 {shortSshPath(b.path)} 已备份为 {shortSshPath(b.backup)}，切回其他方式时放回。
        </p>
      ))}
      {files.problems.map((p, i) => (
        <p key={i} className="field-error">
          {p}
        </p>
      ))}
      <p className="key-files-warning">私钥以不加密的形式写在磁盘上，任何能读你用户目录的程序都能拿到。只想让 ssh 用、不想落盘，请选 SSH Agent。</p>
    </div>
  );
}

// The card's one question: keeping keys while locked, entering or leaving the key files.
function CardQuestion(props: {
  question: Question | null;
  info: AgentInfo;
  busy: boolean;
  onClose: () => void;
  onPersist: () => void;
  onMode: (mode: SshMode) => void;
}) {
  const { question, info, busy } = props;
  let title = "";
  let body: ReactNode = null;
  let action = "";
  let confirm = () => {};
  let amber = false;
  if (question?.kind === "persist") {
    title = "锁定后继续提供私钥？";
    amber = true;
    action = "我了解风险，开启";
    confirm = props.onPersist;
    body = (
      <>
        <p>开启后，保险库锁定、甚至重启电脑还没解锁时，SSH Agent 仍然提供这些私钥，不再弹出解锁窗口。代价是：</p>
        <ul>
          <li>
            任何以你的身份运行的程序（包括恶意软件）都能请 Agent 签名，登录你的服务器、推送代码，不需要知道主密码。开着“每次签名前确认”的私钥仍会弹窗，建议保持开启。
          </li>
          <li>私钥另存一份加密副本在本机数据目录，解开它的密钥放在系统密钥环里：能以你的身份登录这台电脑的人可以使用这些私钥。</li>
          <li>锁定期间提供的是上次解锁时的私钥，其他电脑上的修改要等下次解锁后才生效。</li>
        </ul>
        <p>适合自己专用、设了屏幕锁的电脑，或者需要在锁定时跑定时任务的场景。关掉这个选项会立即删除缓存。</p>
      </>
    );
  } else if (question?.kind === "enter-files") {
    title = "改为写私钥文件？";
    action = "写入私钥文件";
    confirm = () => props.onMode("files");
    body = (
      <>
        <p>
          要提供的私钥（当前组和公用里开了“提供给 ssh”的）会按顺序写进 ~/.ssh：每种算法排第一的放默认位置（如
          id_ed25519），其余写成 id_ed25519_名称，并在 ~/.ssh/config 最前面按顺序列出。
        </p>
        <ul>
          <li>文件不加密码，只有你能读；任何能读你用户目录的程序都能拿到私钥。</li>
          <li>默认位置上原有的文件会先改名备份，切回其他方式时放回原处。</li>
          <li>换当前组、开关“提供给 ssh”时自动重写；保险库锁定时文件保持不动。</li>
          {info.mode === "agent" && info.running && <li>内置 SSH Agent 会停止。</li>}
        </ul>
      </>
    );
  } else if (question?.kind === "leave-files") {
    const to = question.to;
    title = "删除写到 ~/.ssh 的私钥文件？";
    action = "切换并删除文件";
    confirm = () => props.onMode(to);
    body = <p>{leaveFilesText(modeLabel(to), info.files?.files.length ?? 0, info.files?.backups.length ?? 0)}</p>;
  }
  return (
    <Dialog open={question !== null} onOpenChange={(o) => !o && !busy && props.onClose()} title={title} hideClose={busy} width="30rem">
      <div className="dialog-text agent-question">{body}</div>
      <div className="dialog-footer">
        <button type="button" className="btn btn-outline" disabled={busy} onClick={props.onClose}>
          取消
        </button>
        <button type="button" className={"btn " + (amber ? "btn-amber" : "btn-primary")} disabled={busy} onClick={confirm}>
          {busy && <Spinner size={14} />}
          {action}
        </button>
      </div>
    </Dialog>
  );
}
