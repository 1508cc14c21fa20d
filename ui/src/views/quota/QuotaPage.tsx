// The page "AI 余量": the local AI tools' login states, subscriptions that could be added with one
// click, and a card per subscription with what the quota monitor last read.
import "./quota.css";
import { Gauge, Plus, RefreshCw } from "lucide-react";
import { useEffect, useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { QuotaLocalTool, QuotaSuggestion } from "../../api/types";
import { EmptyState, PageHeader, Spinner } from "../../components/basics";
import { Dialog } from "../../components/Dialog";
import { Tip } from "../../components/Tip";
import { kToolOrder, kTools, kToolShortState, toolStateLine } from "../../lib/quota";
import { useQuotaList, useQuotaProviders, useQuotaTools } from "../../stores/quota";
import { useLatestLoad } from "../../stores/useEvent";
import type { PageFocus } from "../shell/pageFocus";
import { QuotaCard } from "./QuotaCard";
import { QuotaEditor } from "./QuotaEditor";
import { ToolGuide } from "./ToolGuide";

const kFocusMs = 1600;

export function QuotaPage(props: PageFocus) {
  const { entries, loaded } = useQuotaList();
  const tools = useQuotaTools();
  const providers = useQuotaProviders();
  const [suggestions, setSuggestions] = useState<QuotaSuggestion[]>([]);
  const [editing, setEditing] = useState<{ id: string | null } | null>(null);
  const [guide, setGuide] = useState<{ tool: QuotaLocalTool; rejected: boolean } | null>(null);
  const [focused, setFocused] = useState<string | null>(null);
  const startSuggestions = useLatestLoad();

  useEffect(() => {
    startSuggestions(
      () => call("quota_suggestions"),
      (r) => setSuggestions(r.ok ? r.value : []),
    );
  }, [entries.length, startSuggestions]);

  const { focusId, onFocusHandled } = props;
  useEffect(() => {
    if (!focusId || !loaded) return;
    onFocusHandled();
    setFocused(focusId);
    document.querySelector(`.quota-card[data-id="${focusId}"]`)?.scrollIntoView({ block: "center" });
    const t = window.setTimeout(() => setFocused(null), kFocusMs);
    return () => window.clearTimeout(t);
  }, [focusId, loaded, onFocusHandled]);

  const checking = entries.some((e) => e.checking);
  const refreshAll = () => call("quota_refresh", { ids: [], interactive: true }).catch((e) => toast.error(errorMessage(e)));
  const adopt = (s: QuotaSuggestion) =>
    call("create_item", {
      itemType: "ai_subscription",
      data: {
        name: s.name,
        provider: s.provider,
        credential_ref: s.credential_ref,
        alert_threshold: s.provider === "deepseek" ? 10 : 20,
      },
    }).then(
      (summary) => {
        toast.success(`已添加 ${s.name}`);
        call("quota_refresh", { ids: [summary.id], interactive: true }).catch(() => {});
      },
      (e) => toast.error(errorMessage(e)),
    );

  return (
    <div className="page quota-page">
      <PageHeader
        title="AI 余量"
        count={loaded ? entries.length : undefined}
        subtitle="解锁后在后台定时查询各订阅的用量，快照只存本机，不同步"
        actions={
          <>
            {entries.length > 0 && (
              <button className="btn btn-outline" onClick={refreshAll} disabled={checking}>
                {checking ? <Spinner size={14} /> : <RefreshCw size={14} />}
                全部刷新
              </button>
            )}
            <button className="btn btn-primary" onClick={() => setEditing({ id: null })}>
              <Plus size={14} />
              添加订阅
            </button>
          </>
        }
      />

      {tools.length > 0 && (
        <div className="quota-tools">
          <span className="quota-tools-label">本机 CLI</span>
          {kToolOrder.map((tool) => {
            const t = tools.find((x) => x.source === tool);
            if (!t) return null;
            const line = toolStateLine(tool, t.state, t.expires_at);
            return (
              <Tip key={tool} text={line.text}>
                <button type="button" className="quota-tool-chip" onClick={() => setGuide({ tool, rejected: false })}>
                  <span className={`dot dot-${line.tone}`} aria-hidden />
                  <span className="quota-tool-name">{kTools[tool].name}</span>
                  <span className="quota-tool-state">{kToolShortState[t.state]}</span>
                </button>
              </Tip>
            );
          })}
        </div>
      )}

      {loaded && entries.length > 0 && suggestions.length > 0 && (
        <div className="quota-suggestions">
          <span>还可以添加：</span>
          {suggestions.map((s) => (
            <button key={s.credential_ref} className="btn btn-outline btn-sm" onClick={() => adopt(s)}>
              {s.source ? `${s.name} · ${s.source}` : s.name}
            </button>
          ))}
        </div>
      )}

      {loaded && entries.length === 0 && (
        <div className="card quota-empty">
          <EmptyState
            icon={<Gauge size={22} />}
            title="还没有订阅"
            text="Claude、ChatGPT / Codex 借用本机 CLI 的登录查询（上面是本机各 CLI 的检测结果，点开看怎么安装、登录）；Kimi Code、GLM Coding Plan、OpenCode Go、DeepSeek 关联保险库里的 API Key。其他服务可以手动记下续费日。"
            action={
              <div className="quota-empty-actions">
                {suggestions.map((s) => (
                  <button key={s.credential_ref} className="btn btn-outline" onClick={() => adopt(s)}>
                    {s.name}
                    {s.source && <small>{s.source}</small>}
                  </button>
                ))}
                <button
                  className={"btn " + (suggestions.length > 0 ? "btn-ghost" : "btn-primary")}
                  onClick={() => setEditing({ id: null })}
                >
                  {suggestions.length > 0 ? "手动添加…" : "添加订阅"}
                </button>
              </div>
            }
          />
        </div>
      )}

      {entries.length > 0 && (
        <div className="quota-grid">
          {entries.map((e) => (
            <QuotaCard
              key={e.id}
              entry={e}
              focused={focused === e.id}
              onEdit={() => setEditing({ id: e.id })}
              onGuide={(tool, rejected) => setGuide({ tool, rejected })}
            />
          ))}
        </div>
      )}

      {editing && providers.length > 0 && (
        <QuotaEditor id={editing.id} providers={providers} tools={tools} onClose={() => setEditing(null)} />
      )}
      {guide && (
        <Dialog
          open
          onOpenChange={(open) => !open && setGuide(null)}
          title={`借用 ${kTools[guide.tool].name} 的登录`}
          description="检测只看本机的程序和登录文件，不发网络请求。"
          width="520px"
        >
          <ToolGuide tool={guide.tool} state={tools.find((t) => t.source === guide.tool) ?? null} rejected={guide.rejected} />
        </Dialog>
      )}
    </div>
  );
}
