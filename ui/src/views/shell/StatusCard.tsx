// The card at the sidebar's foot: the lock state with the lock button and the sync state.
import { Lock, ShieldCheck } from "lucide-react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { Settings, SyncInfo, VaultStatus } from "../../api/types";
import { Tip } from "../../components/Tip";
import { labelWithShortcut, relativeTime, shortcutLabel } from "../../lib/format";
import { kPhaseLabels, kPhaseTones } from "../../lib/sync";

// The sidebar's dot of each phase; the syncing one pulses.
const kPhaseDots: Record<string, string> = { ...kPhaseTones, syncing: "brand pulse" };

export function syncLine(sync: SyncInfo | null, now = Date.now()): { dot: string; text: string } {
  if (!sync || !sync.remote) return { dot: "gray", text: "仅本机 · 点此开启同步" };
  const phase = sync.status.phase;
  const last = sync.status.last_sync_at ?? sync.remote.last_sync_at;
  const text =
    phase === "idle" && last != null ? `已同步 · ${relativeTime(last, now)}` : kPhaseLabels[phase];
  return { dot: kPhaseDots[phase] ?? "gray", text };
}

export function StatusCard(props: {
  settings: Settings | null;
  status: VaultStatus;
  sync: SyncInfo | null;
  lockShortcut: string;
  onSync: () => void;
}) {
  const line = syncLine(props.sync);
  const lockTitle = labelWithShortcut("锁定", props.lockShortcut ? shortcutLabel(props.lockShortcut) : null);
  const lock = () => call("lock").catch((e) => toast.error(errorMessage(e)));
  return (
    <div className="status-card">
      <div className="status-row">
        <span className="status-shield">
          <ShieldCheck size={16} />
        </span>
        <div className="status-text">
          <div className="status-title">已解锁</div>
          <div className="status-sub">
            {props.settings ? `空闲 ${props.settings.auto_lock_minutes} 分钟自动锁定` : "本地保险库"}
          </div>
        </div>
        <Tip text={lockTitle}>
          <button type="button" className="icon-btn" aria-label={lockTitle} onClick={lock}>
            <Lock size={15} />
          </button>
        </Tip>
      </div>
      <button type="button" className="status-sync" onClick={props.onSync}>
        <span className={`dot dot-${line.dot}`} aria-hidden />
        <span className="status-sync-text">{line.text}</span>
        {props.status.biometric_enabled && <span className="status-hello">Hello</span>}
      </button>
    </div>
  );
}
