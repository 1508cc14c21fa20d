// The detail pane of one item: its badge and chips, the secret fields behind SecretFieldBlock,
// the other fields with a value, the endpoints of an API key's variant, tags, notes and delete.
import { Pencil, Trash2 } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import type { ItemView } from "../../api/types";
import { errorMessage } from "../../api/errors";
import { ExpiryBadge, ProviderBadge } from "../../components/badges";
import { Chip, ShimmerRows } from "../../components/basics";
import { ConfirmDialog } from "../../components/Dialog";
import { SecretFieldBlock } from "../../components/SecretFieldBlock";
import { NoteBody } from "../notes/NoteBody";
import { isSecretKind, kFormatOptions, selfHostedOf, splitTags, type FieldDef, type TypeSchema } from "../../lib/fields";
import { relativeTime } from "../../lib/format";
import { groupOf, type GroupView } from "../../lib/groups";
import { providerLabel } from "../../lib/items";
import { conventionalEnv, findProvider, selectedVariant, type ProviderSpec } from "../../lib/providers";
import { useEvent, useLatestLoad } from "../../stores/useEvent";

const kSkipped = new Set(["tags", "notes", "provider", "format"]);

const text = (v: unknown) => (v === undefined || v === null ? "" : Array.isArray(v) ? v.join(",") : String(v));

export function ItemDetail(props: {
  id: string;
  schema: TypeSchema;
  providers: ProviderSpec[];
  groups: GroupView[];
  autoAddAccount?: boolean;
  onEdit: () => void;
  onDeleted: () => void;
}) {
  const { id, schema, providers, groups } = props;
  const [item, setItem] = useState<ItemView | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [busy, setBusy] = useState(false);
  const start = useLatestLoad();

  const load = useCallback(() => {
    start(
      () => call("get_item", { id }),
      (r) => (r.ok ? setItem(r.value) : toast.error(errorMessage(r.error))),
    );
  }, [id, start]);
  useEffect(load, [load]);
  useEvent("items-changed", load);

  if (!item) return <div className="item-detail"><ShimmerRows rows={4} /></div>;

  const data = item.data ?? {};
  const title = text(data[schema.fields[0].key]).trim() || "未命名";
  const providerId = text(data.provider);
  const spec = findProvider(providers, providerId);
  const variant = selectedVariant(spec, text(data.variant) || null);
  const hosting = selfHostedOf(providerId);
  const label = spec?.label ?? providerLabel(providerId);
  const formatLabel = kFormatOptions.find((o) => o.value === text(data.format))?.label;
  const tags = splitTags(text(data.tags));
  const notes = text(data.notes);
  const baseUrl = text(data.base_url).trim();

  const valueRow = (f: FieldDef): [string, React.ReactNode] | null => {
    const raw = text(data[f.key]).trim();
    if (f.key === schema.fields[0].key || kSkipped.has(f.key) || isSecretKind(f.kind)) return null;
    if (f.kind === "variant") {
      if (!spec || spec.variants.length < 2 || !variant) return null;
      return [f.label, variant.label];
    }
    if (f.kind === "group") {
      if (raw === "") return null;
      const group = groupOf(groups, raw);
      return [f.label, group ? group.name : "分组已删除，按公用处理"];
    }
    if (f.key === "env_name" && raw === "") {
      const variable = conventionalEnv(spec, variant);
      if (!variable) return null;
      return [
        f.label,
        <>
          <span className="mono">{variable}</span> <Chip small>按{label}约定</Chip>
        </>,
      ];
    }
    if (raw === "") return null;
    if (f.kind === "select") return [f.label, f.options?.find((o) => o.value === raw)?.label ?? raw];
    const shownLabel = f.key === "base_url" && hosting ? "服务器地址" : f.label;
    return [shownLabel, f.mono ? <span className="mono selectable">{raw}</span> : <span className="selectable">{raw}</span>];
  };

  const rows = schema.fields.map(valueRow).filter((r): r is [string, React.ReactNode] => r !== null);
  const addresses: [string, string][] = [];
  if (variant?.anthropic) addresses.push(["Anthropic", variant.anthropic]);
  if (variant?.responses) addresses.push(["Responses", variant.responses]);
  if (variant?.chat) addresses.push(["Chat Completions", variant.chat]);

  const remove = () => {
    setBusy(true);
    call("delete_item", { id }).then(
      () => {
        setBusy(false);
        setConfirming(false);
        toast.success("已移到回收站", { description: "可以在回收站恢复" });
        props.onDeleted();
      },
      (e) => {
        setBusy(false);
        setConfirming(false);
        toast.error(errorMessage(e));
      },
    );
  };

  return (
    <div className="item-detail">
      <header className="detail-head">
        <ProviderBadge provider={providerId || null} fallback={title} size="lg" />
        <div className="detail-heading">
          <h2 className="detail-title">{title}</h2>
          <div className="detail-chips">
            {label && <Chip tone="brand" small>{label}</Chip>}
            {variant?.plan && <Chip tone="violet" small>编程套餐</Chip>}
            {item.type === "note" && formatLabel && <Chip small>{formatLabel}</Chip>}
            <ExpiryBadge date={text(data.expires_at) || null} />
            <span className="row-time">更新于 {relativeTime(item.updated_at)}</span>
          </div>
        </div>
        <div className="detail-actions">
          <button type="button" className="btn btn-outline btn-sm" onClick={props.onEdit}>
            <Pencil size={13} /> 编辑
          </button>
          <button type="button" className="icon-btn" title="删除" aria-label="删除" onClick={() => setConfirming(true)}>
            <Trash2 size={15} />
          </button>
        </div>
      </header>
      <div className="detail-body">
        {item.type === "note" && <NoteBody item={item} onChanged={load} autoAddAccount={props.autoAddAccount} />}
        {item.type !== "note" && schema.fields.filter((f) => isSecretKind(f.kind)).map((f) => (
          <SecretFieldBlock key={f.key} id={id} field={f} present={item.secret_fields.includes(f.key)} />
        ))}
        {item.type !== "note" && rows.length > 0 && (
          <table className="detail-table">
            <tbody>
              {rows.map(([name, value]) => (
                <tr key={name}>
                  <th>{name}</th>
                  <td>{value}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
        {addresses.length > 0 && (
          <section className="detail-section">
            <div className="section-title">协议入口</div>
            {addresses.map(([name, url]) => (
              <div key={name} className="address-row">
                <span className="address-label">{name}</span>
                <span className="mono selectable">{url}</span>
              </div>
            ))}
            {baseUrl && <p className="field-note">填了 Base URL，指定给工具时以它为准。</p>}
            {variant?.note && <div className="tool-note">{variant.note}</div>}
          </section>
        )}
        {tags.length > 0 && (
          <section className="detail-section">
            <div className="section-title">标签</div>
            <div className="detail-chips">
              {tags.map((t) => (
                <Chip key={t} small>#{t}</Chip>
              ))}
            </div>
          </section>
        )}
        {notes.trim() !== "" && (
          <section className="detail-section">
            <div className="section-title">备注</div>
            <p className="detail-notes selectable">{notes}</p>
          </section>
        )}
        <p className="detail-foot">内容用 XChaCha20-Poly1305 加密保存在本机，锁定后界面不保留任何明文。</p>
      </div>
      <ConfirmDialog
        open={confirming}
        onOpenChange={(o) => !busy && setConfirming(o)}
        title={`删除「${title}」？`}
        description="条目会移到回收站，之后可以恢复。"
        action="移到回收站"
        destructive
        busy={busy}
        onConfirm={remove}
      />
    </div>
  );
}
