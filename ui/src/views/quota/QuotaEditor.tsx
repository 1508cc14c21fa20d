// The subscription editor: the service and its credential (a local AI tool's login or an API
// key of the vault), the alert threshold, and the plan, price and renewal facts.
import { useEffect, useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { QuotaLocalTool, QuotaProvider, QuotaToolState } from "../../api/types";
import { FieldError, Spinner } from "../../components/basics";
import { DateField } from "../../components/DateField";
import { ConfirmDialog, Dialog } from "../../components/Dialog";
import { Select } from "../../components/Select";
import {
  kKeyHints, kManual, newQuotaForm, quotaBody, quotaFormOf, switchService, type QuotaForm,
} from "../../lib/quota";
import { useItemList } from "../../stores/itemList";
import { ToolGuide } from "./ToolGuide";

export function QuotaEditor(props: {
  id: string | null; // null adds a subscription
  providers: QuotaProvider[];
  tools: QuotaToolState[];
  onClose: () => void;
}) {
  const editing = props.id !== null;
  const [form, setForm] = useState<QuotaForm>(newQuotaForm);
  const [loading, setLoading] = useState(editing);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const keys = useItemList({ type: "api_key" }).items;

  useEffect(() => {
    if (props.id === null) return;
    call("get_item", { id: props.id }).then(
      (view) => {
        setForm(quotaFormOf(view.data, props.providers));
        setLoading(false);
      },
      (e) => {
        setError(errorMessage(e));
        setLoading(false);
      },
    );
  }, [props.id, props.providers]);

  const provider = props.providers.find((p) => p.id === form.service) ?? null;
  const manual = form.service === kManual;
  const providerKeys = provider?.key_provider
    ? keys.filter((k) => (k.provider ?? "").toLowerCase() === provider.key_provider)
    : [];
  const set = (patch: Partial<QuotaForm>) => {
    setForm((f) => ({ ...f, ...patch }));
    setError(null);
  };
  const localTool = provider?.local?.credential_ref.slice("local:".length) as QuotaLocalTool | undefined;
  const usesLocal = provider?.local !== null && provider?.local?.credential_ref === form.credential;
  const usesKey = providerKeys.some((k) => k.id === form.credential);
  const hint = provider && kKeyHints[provider.id];

  const save = () => {
    const built = quotaBody(form, props.providers);
    if ("error" in built) {
      setError(built.error);
      return;
    }
    setSaving(true);
    const data = built.body;
    const stored = props.id !== null
      ? call("update_item", { id: props.id, data }).then(() => props.id as string)
      : call("create_item", { itemType: "ai_subscription", data }).then((s) => s.id);
    stored.then(
      (id) => {
        toast.success(editing ? "已保存" : `已添加 ${String(data.name)}`);
        props.onClose();
        if (data.credential_ref !== null) call("quota_refresh", { ids: [id], interactive: true }).catch(() => {});
      },
      (e) => {
        setSaving(false);
        setError(errorMessage(e));
      },
    );
  };

  const remove = () => {
    if (props.id === null) return;
    call("delete_item", { id: props.id }).then(
      () => {
        toast.success("已移到回收站");
        props.onClose();
      },
      (e) => toast.error(errorMessage(e)),
    );
  };

  return (
    <Dialog
      open
      onOpenChange={(open) => !open && props.onClose()}
      title={editing ? "编辑订阅" : "添加订阅"}
      description="有接口的服务会在后台定时查询余量；其他服务可以记下套餐和续费日，到期前提醒。"
      width="560px"
      className="quota-editor"
    >
      {loading ? (
        <div className="quota-editor-loading"><Spinner /></div>
      ) : (
        <div className="quota-editor-body">
          <label className="field">
            <span className="field-label">服务</span>
            <Select
              id="quota-service"
              value={form.service}
              onChange={(v) => setForm((f) => switchService(f, v, props.providers, keys))}
              options={[
                ...props.providers.map((p) => ({ value: p.id, label: p.label + (p.experimental ? "（实验）" : "") })),
                { value: kManual, label: "其他（手动记录）" },
              ]}
            />
          </label>
          {manual && (
            <label className="field">
              <span className="field-label">服务名称</span>
              <input
                className="input"
                id="quota-service-name"
                value={form.serviceName}
                placeholder="如 Cursor、GitHub Copilot"
                onChange={(e) => set({ serviceName: e.target.value })}
              />
            </label>
          )}
          <label className="field">
            <span className="field-label">名称</span>
            <input
              className="input"
              id="quota-name"
              value={form.name}
              placeholder={manual ? form.serviceName.trim() || "如 Cursor Pro" : provider?.label ?? ""}
              onChange={(e) => set({ name: e.target.value })}
            />
          </label>
          {!manual && provider && (
            <label className="field">
              <span className="field-label">查询凭据</span>
              <Select
                id="quota-credential"
                value={form.credential}
                onChange={(v) => set({ credential: v })}
                options={[
                  ...(provider.local
                    ? [
                        {
                          value: provider.local.credential_ref,
                          label: `本机 ${provider.local.label} 登录` + (provider.local.detected ? "" : "（本机没检测到）"),
                        },
                      ]
                    : []),
                  ...providerKeys.map((k) => ({ value: k.id, label: `API Key · ${k.title}` })),
                  { value: "none", label: "不自动查询（只手动记录）" },
                ]}
              />
              {!provider.local && providerKeys.length === 0 && (
                <span className="field-hint">
                  {`保险库里还没有 ${provider.label} 的 API Key，先在 API Keys 里添加。`}
                  {hint ?? ""}
                </span>
              )}
              {usesKey && hint && <span className="field-hint">{hint}</span>}
              {usesLocal && localTool && (
                <ToolGuide tool={localTool} state={props.tools.find((t) => t.source === localTool) ?? null} compact />
              )}
            </label>
          )}
          {!manual && (
            <label className="field">
              <span className="field-label">{form.service === "deepseek" ? "余额低于多少时提醒" : "剩余低于多少时提醒"}</span>
              <span className="input-unit">
                <input className="input" id="quota-threshold" value={form.threshold} onChange={(e) => set({ threshold: e.target.value })} />
                <span>{form.service === "deepseek" ? "元" : "%"}</span>
              </span>
            </label>
          )}
          <div className="field-row">
            <label className="field">
              <span className="field-label">套餐</span>
              <input className="input" id="quota-plan" value={form.plan} placeholder="如 Pro、Max 5x" onChange={(e) => set({ plan: e.target.value })} />
              {!manual && <span className="field-hint">查到的套餐名优先显示</span>}
            </label>
            <label className="field">
              <span className="field-label">月费</span>
              <input className="input" id="quota-price" value={form.monthlyPrice} placeholder="如 $20" onChange={(e) => set({ monthlyPrice: e.target.value })} />
            </label>
          </div>
          <div className="field-row">
            <label className="field">
              <span className="field-label">每月扣费日</span>
              <input className="input" id="quota-billing" value={form.billingDay} placeholder="1–31" onChange={(e) => set({ billingDay: e.target.value })} />
            </label>
            <label className="field">
              <span className="field-label">下次续费日</span>
              <DateField id="quota-renew" value={form.renewAt} onChange={(v) => set({ renewAt: v })} />
            </label>
          </div>
          <label className="field">
            <span className="field-label">备注</span>
            <textarea className="input" id="quota-notes" rows={2} value={form.notes} onChange={(e) => set({ notes: e.target.value })} />
          </label>
          {error && <FieldError>{error}</FieldError>}
        </div>
      )}
      <div className="dialog-footer">
        {editing && (
          <button className="btn btn-danger quota-delete" onClick={() => setConfirmDelete(true)} disabled={saving || loading}>
            删除
          </button>
        )}
        <button className="btn btn-outline" onClick={props.onClose} disabled={saving}>取消</button>
        <button className="btn btn-primary" onClick={save} disabled={saving || loading}>
          {saving && <Spinner size={14} />}
          {editing ? "保存" : "添加"}
        </button>
      </div>
      <ConfirmDialog
        open={confirmDelete}
        onOpenChange={setConfirmDelete}
        title="删除这个订阅？"
        description="移到回收站，关联的 API Key 不受影响；本机记的余量快照随之不再显示。"
        action="删除"
        destructive
        onConfirm={remove}
      />
    </Dialog>
  );
}
