// The connection's card: the phase as the worker reports it, "立即同步", the server, the account
// and the way to disconnect this device.
import { CloudOff, RefreshCw } from "lucide-react";
import { useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { SyncInfo } from "../../api/types";
import { ConfirmDialog } from "../../components/Dialog";
import { Chip, Mountains } from "../../components/basics";
import { serverHost } from "../../lib/format";
import { kPhaseLabels, syncStatusLine } from "../../lib/sync";
import { useBusy } from "../../components/useBusy";

export function SyncStatusCard(props: { info: SyncInfo; onDisconnected: () => void }) {
  const { info } = props;
  const remote = info.remote!;
  const phase = info.status.phase;
  const syncing = phase === "syncing";
  const tile = phase === "idle" ? "green" : syncing ? "brand" : phase === "off" ? "gray" : "amber";
  const [confirming, setConfirming] = useState(false);
  const { busy, run } = useBusy();

  const syncNow = () => call("sync_now").catch((e: unknown) => toast.error(errorMessage(e)));
  const disconnect = () => {
    void run(
      async () => {
        await call("sync_disconnect");
        setConfirming(false);
        toast.success("已断开同步", { description: "本机数据都还在，随时可以重新连接" });
        props.onDisconnected();
      },
      (e) => {
        setConfirming(false);
        toast.error(errorMessage(e));
      },
    );
  };

  return (
    <section className="card sync-card" aria-label="同步状态">
      <Mountains factor={0.6} />
      <div className="sync-card-head">
        <span className={`sync-tile tone-${tile}`} aria-hidden>
          {phase === "off" ? <CloudOff size={20} /> : <RefreshCw size={20} className={syncing ? "spin" : ""} />}
        </span>
        <div className="sync-card-text">
          <div className="sync-phase">
            <span>{kPhaseLabels[phase]}</span>
            {info.status.realtime && (
              <Chip tone="green" small>
                实时推送
              </Chip>
            )}
            {remote.role === "admin" && (
              <Chip tone="brand" small>
                管理员
              </Chip>
            )}
          </div>
          <div className="sync-line">{syncStatusLine(info)}</div>
        </div>
        <button type="button" className="btn btn-outline" onClick={syncNow} disabled={syncing}>
          <RefreshCw size={15} className={syncing ? "spin" : ""} /> 立即同步
        </button>
      </div>
      <dl className="sync-facts">
        <div>
          <dt>服务器</dt>
          <dd className="mono">{serverHost(remote.server_url)}</dd>
        </div>
        <div>
          <dt>账号</dt>
          <dd>{remote.email}</dd>
        </div>
        <div>
          <dt>加密</dt>
          <dd>
            端到端 · 服务器零知识{" "}
            <button type="button" className="link sync-disconnect" onClick={() => setConfirming(true)}>
              断开
            </button>
          </dd>
        </div>
      </dl>
      <ConfirmDialog
        open={confirming}
        onOpenChange={(open) => !busy && setConfirming(open)}
        title="断开同步？"
        description="本设备会从服务器上注销，本机数据全部保留。之后在这台电脑上的修改不会再同步到其他设备。"
        action="断开"
        destructive
        busy={busy}
        onConfirm={disconnect}
      />
    </section>
  );
}
