// One subscription: its service, source and chips, each window's remaining quota with its
// reset, the last failure with help, and when it was read and renews.
import { AlertTriangle, Clock, KeyRound, Pencil, RefreshCw } from "lucide-react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { QuotaEntry, QuotaLocalTool } from "../../api/types";
import { ProviderBadge } from "../../components/badges";
import { Chip, Spinner } from "../../components/basics";
import { relativeTime } from "../../lib/format";
import {
  barWidth, errorLine, kKeyHints, renewalText, resetText, valueText, windowLabel, windowTone,
} from "../../lib/quota";

export function refreshEntry(id: string) {
  call("quota_refresh", { ids: [id], interactive: true }).catch((e) => toast.error(errorMessage(e)));
}

export function QuotaCard(props: {
  entry: QuotaEntry;
  focused: boolean;
  onEdit: () => void;
  onGuide: (tool: QuotaLocalTool, rejected: boolean) => void;
}) {
  const e = props.entry;
  const windows = e.snapshot?.windows ?? [];
  const dimmed = e.error !== null && !e.error.transient;
  const line = e.error ? errorLine(e.error) : null;
  const Icon = line?.icon === "clock" ? Clock : line?.icon === "key" ? KeyRound : AlertTriangle;
  const renewal = renewalText(e.renew_on, e.renew_in_days);
  const hint = kKeyHints[e.provider.trim().toLowerCase()];
  return (
    <article
      className={"quota-card" + (e.low ? " low" : "") + (props.focused ? " focused" : "")}
      data-id={e.id}
    >
      <header className="quota-card-head">
        <ProviderBadge provider={e.provider} fallback={e.name} />
        <div className="quota-card-title">
          <div className="quota-card-name">
            <span className="name">{e.name}</span>
            {e.plan && <Chip small>{e.plan}</Chip>}
            {e.experimental && <Chip small tone="violet">实验</Chip>}
            {e.low && <Chip small tone="red">余量不足</Chip>}
          </div>
          <div className="quota-card-source">{e.source?.label ?? "手动记录"}</div>
        </div>
        <div className="quota-card-actions">
          {e.auto && (
            <button className="btn btn-ghost btn-sm" onClick={() => refreshEntry(e.id)} disabled={e.checking}>
              {e.checking ? <Spinner size={14} /> : <RefreshCw size={14} />}
              刷新
            </button>
          )}
          <button className="btn btn-ghost btn-sm" onClick={props.onEdit}>
            <Pencil size={14} />
            编辑
          </button>
        </div>
      </header>

      <div className={"quota-windows" + (dimmed ? " dimmed" : "")}>
        {windows.map((w) => {
          const tone = windowTone(w, e);
          const width = barWidth(w);
          const reset = resetText(w.resets_at);
          return (
            <div className="quota-window" key={JSON.stringify(w.label)}>
              <div className="quota-window-line">
                <span className="quota-window-label">{windowLabel(w.label)}</span>
                {reset && <span className="quota-window-reset">{reset}</span>}
                <span className={`quota-window-value quota-tone-${tone}`}>{valueText(w)}</span>
              </div>
              {width !== null && (
                <div className="quota-bar">
                  <div className={`quota-bar-fill quota-fill-${tone}`} style={{ width: `${width}%` }} />
                </div>
              )}
            </div>
          );
        })}
        {windows.length === 0 && e.auto && !e.error && (
          <div className="quota-pending"><Spinner size={14} /> 正在查询…</div>
        )}
        {windows.length === 0 && !e.auto && <ManualFacts entry={e} />}
      </div>

      {line && (
        <div className={`quota-error quota-tone-${line.tone}`}>
          <Icon size={14} aria-hidden />
          <span>{line.text}</span>
        </div>
      )}
      {e.source?.local && (
        <button
          type="button"
          className="link-button"
          onClick={() => props.onGuide(e.source?.local as QuotaLocalTool, e.error?.kind === "rejected")}
        >
          怎么解决、什么情况下会查不到
        </button>
      )}
      {e.source?.kind === "key" && e.error && !e.error.transient && hint && <div className="quota-hint">{hint}</div>}
      {e.error?.kind === "authorization" && (
        <button className="btn btn-outline btn-sm" onClick={() => refreshEntry(e.id)}>授权读取</button>
      )}

      <footer className="quota-card-foot">
        <span>
          {e.snapshot ? `更新于 ${relativeTime(e.snapshot.fetched_at)}` : e.auto ? "还没有数据" : "不自动查询"}
        </span>
        {renewal && (
          <span className={(e.renew_in_days ?? 99) <= 3 ? "quota-tone-amber" : undefined}>
            {renewal + (e.monthly_price ? ` · ${e.monthly_price}` : "")}
          </span>
        )}
      </footer>
    </article>
  );
}

function ManualFacts(props: { entry: QuotaEntry }) {
  const e = props.entry;
  const facts: [string, string][] = [];
  if (e.plan) facts.push(["套餐", e.plan]);
  if (e.monthly_price) facts.push(["月费", e.monthly_price]);
  if (e.renew_on) facts.push(["下次续费", e.renew_on]);
  if (facts.length === 0)
    return <p className="quota-manual-empty">没有接口可查，可以在编辑里记下套餐和续费日，到期前提醒。</p>;
  return (
    <dl className="quota-facts">
      {facts.map(([k, v]) => (
        <div key={k}>
          <dt>{k}</dt>
          <dd>{v}</dd>
        </div>
      ))}
    </dl>
  );
}
