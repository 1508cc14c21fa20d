// The detail of one API key: provider and plan chips, the key behind SecretFieldBlock, the other
// fields with a value, and the endpoints of the key's variant.
import { Chip } from "../../components/basics";
import { ProviderBadge } from "../../components/badges";
import { SecretFieldBlock } from "../../components/SecretFieldBlock";
import { isSecretKind, kSchemas, selfHostedOf, type FieldDef } from "../../lib/fields";
import type { GroupView, ProviderSpec } from "../../api/types";
import { groupOf } from "../../lib/groups";
import { providerLabel } from "../../lib/items";
import { conventionalEnv, findProvider, selectedVariant } from "../../lib/providers";
import { spaced } from "../../lib/spacing";
import { dataText, DetailLoading, ItemDetail, useItemView } from "../items/ItemDetail";

const kSchema = kSchemas.api_key;
const kSkipped = new Set(["tags", "notes", "provider"]);

export function ApiKeyDetail(props: {
  id: string;
  providers: ProviderSpec[];
  groups: GroupView[];
  onEdit: () => void;
  onDeleted: () => void;
}) {
  const { id, providers, groups } = props;
  const { item } = useItemView(id);
  if (!item) return <DetailLoading />;

  const data = item.data ?? {};
  const title = dataText(data.name).trim() || "未命名";
  const providerId = dataText(data.provider);
  const spec = findProvider(providers, providerId);
  const variant = selectedVariant(spec, dataText(data.variant) || null);
  const hosting = selfHostedOf(providerId);
  const label = spec?.label ?? providerLabel(providerId);
  const baseUrl = dataText(data.base_url).trim();

  const valueRow = (f: FieldDef): [string, React.ReactNode] | null => {
    const raw = dataText(data[f.key]).trim();
    if (f.key === "name" || kSkipped.has(f.key) || isSecretKind(f.kind)) return null;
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
          <span className="mono">{variable}</span> <Chip small>{spaced`按${label}约定`}</Chip>
        </>,
      ];
    }
    if (raw === "") return null;
    const shownLabel = f.key === "base_url" && hosting ? "服务器地址" : f.label;
    return [shownLabel, f.mono ? <span className="mono selectable">{raw}</span> : <span className="selectable">{raw}</span>];
  };

  const rows = kSchema.fields.map(valueRow).filter((r): r is [string, React.ReactNode] => r !== null);
  const addresses: [string, string][] = [];
  if (variant?.anthropic) addresses.push(["Anthropic", variant.anthropic]);
  if (variant?.responses) addresses.push(["Responses", variant.responses]);
  if (variant?.chat) addresses.push(["Chat Completions", variant.chat]);

  return (
    <ItemDetail
      item={item}
      title={title}
      badge={<ProviderBadge provider={providerId || null} fallback={title} size="lg" />}
      chips={
        <>
          {label && <Chip tone="brand" small>{label}</Chip>}
          {variant?.plan && <Chip tone="violet" small>编程套餐</Chip>}
        </>
      }
      onEdit={props.onEdit}
      onDeleted={props.onDeleted}
    >
      {kSchema.fields.filter((f) => isSecretKind(f.kind)).map((f) => (
        <SecretFieldBlock key={f.key} id={id} field={f} present={item.secret_fields.includes(f.key)} />
      ))}
      {rows.length > 0 && (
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
    </ItemDetail>
  );
}
