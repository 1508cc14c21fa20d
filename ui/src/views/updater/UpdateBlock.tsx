// The about page's update block: the updater's state, installing the newer release or the way to
// the download site, and the release notes of every version newer than this one.
import "./updater.css";
import { CheckCircle2, Download, RefreshCw } from "lucide-react";
import { useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorCode, errorMessage } from "../../api/errors";
import type { UpdateStatus } from "../../api/types";
import { Spinner } from "../../components/basics";
import { formatSize, relativeTime } from "../../lib/format";
import { releaseDate } from "../../lib/releaseNotes";
import type { UpdateInfoStore } from "../../stores/updateInfo";
import { ReleaseNotesView } from "./ReleaseNotesView";
import { checkForUpdates } from "./updateCheck";

export function UpdateBlock(props: { update: UpdateInfoStore }) {
  const { status, set } = props.update;
  if (!status) return null;
  return (
    <>
      <section className="card update-block">
        <UpdateState status={status} onStatus={set} />
      </section>
      {status.available && !status.disabled && <ReleaseNotesView notes={status.available.notes} />}
    </>
  );
}

function UpdateState(props: { status: UpdateStatus; onStatus: (s: UpdateStatus) => void }) {
  const s = props.status;
  const [starting, setStarting] = useState(false);
  const idle = s.phase === "idle";
  const errorLine = s.error && idle ? <p className="update-error">{s.error}</p> : null;

  if (s.disabled)
    return (
      <Layout icon={<RefreshCw size={18} />} title="软件更新">
        <p className="card-text">{s.disabled}</p>
      </Layout>
    );

  const available = s.available;
  if (available && (s.phase === "downloading" || s.phase === "installing")) {
    const installing = s.phase === "installing";
    const amount =
      s.total != null ? `${formatSize(s.downloaded)} / ${formatSize(s.total)}` : formatSize(s.downloaded);
    return (
      <Layout
        icon={<RefreshCw size={18} className="spin" />}
        tone="blue"
        title={`${installing ? "正在安装" : "正在下载"} v${available.version}`}
      >
        <p className="card-text">{installing ? "装好后 Quivermarsh 会自动重新打开" : amount}</p>
        {!installing && (
          <div className="update-progress" role="progressbar">
            {s.total != null && s.total > 0 ? (
              <div className="update-progress-bar" style={{ width: `${Math.min(100, (s.downloaded / s.total) * 100)}%` }} />
            ) : (
              <div className="update-progress-bar update-progress-pulse" />
            )}
          </div>
        )}
      </Layout>
    );
  }

  if (available) {
    const install = async () => {
      setStarting(true);
      try {
        await call("update_install");
      } catch (e) {
        if (errorCode(e) !== "busy") toast.error(errorMessage(e));
      } finally {
        setStarting(false);
      }
    };
    const openSite = async () => {
      try {
        await call("update_open_site");
      } catch (e) {
        toast.error(errorMessage(e));
      }
    };
    return (
      <Layout
        icon={<Download size={18} />}
        tone="blue"
        title={`Quivermarsh v${available.version} 可以更新了`}
        action={
          s.install_blocked ? (
            <button className="btn btn-outline btn-sm" onClick={() => void openSite()}>
              前往下载站
            </button>
          ) : (
            <button className="btn btn-primary btn-sm" disabled={!idle || starting} onClick={() => void install()}>
              {starting && <Spinner size={14} />} {s.error ? "重试" : "更新并重启"}
            </button>
          )
        }
      >
        {s.install_blocked ? (
          <p className="card-text update-blocked">{s.install_blocked}</p>
        ) : (
          <p className="card-text">
            {available.date ? `${releaseDate(available.date)}发布 · ` : ""}
            更新时会重启 Quivermarsh，之后需要重新解锁保险库
          </p>
        )}
        {errorLine}
      </Layout>
    );
  }

  // The block tells one story: the outcome of the last check, with when it was made. A failed
  // check names the last successful one, if any, beside its error.
  const checking = s.phase === "checking";
  const checked = s.checked_at != null;
  const failed = idle && s.error != null;
  const succeeded = checked && !failed;
  const since = relativeTime(s.checked_at ?? 0);
  let title = "软件更新";
  if (checking) title = "正在检查更新…";
  else if (failed) title = "检查更新失败";
  else if (checked) title = "已是最新版本";
  let line: string | null = "还没有检查过更新";
  if (failed) line = checked ? `上次成功检查：${since}，当时已是最新版本` : null;
  else if (checked) line = `${since}检查过`;
  return (
    <Layout
      icon={succeeded ? <CheckCircle2 size={18} /> : <RefreshCw size={18} className={checking ? "spin" : ""} />}
      tone={succeeded ? "green" : undefined}
      title={title}
      action={
        <button className="btn btn-outline btn-sm" disabled={!idle} onClick={() => void checkForUpdates(props.onStatus)}>
          {checking && <Spinner size={14} />} 检查更新
        </button>
      }
    >
      {errorLine}
      {line && <p className="card-text">{line}</p>}
    </Layout>
  );
}

function Layout(props: {
  icon: React.ReactNode;
  tone?: "blue" | "green";
  title: string;
  action?: React.ReactNode;
  children: React.ReactNode;
}) {
  return (
    <div className="update-layout">
      <div className={`update-icon${props.tone ? ` update-icon-${props.tone}` : ""}`}>{props.icon}</div>
      <div className="update-text">
        <h3 className="card-title">{props.title}</h3>
        {props.children}
      </div>
      {props.action && <div className="update-action">{props.action}</div>}
    </div>
  );
}
