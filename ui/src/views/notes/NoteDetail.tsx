// The detail of one note: its format chip and its body, which shows the text or the accounts of
// a password list.
import { ProviderBadge } from "../../components/badges";
import { Chip } from "../../components/basics";
import { kFormatOptions } from "../../lib/fields";
import { dataText, DetailLoading, ItemDetail, useItemView } from "../items/ItemDetail";
import { NoteBody } from "./NoteBody";

export function NoteDetail(props: { id: string; autoAddAccount?: boolean; onEdit: () => void; onDeleted: () => void }) {
  const { item, reload } = useItemView(props.id);
  if (!item) return <DetailLoading />;

  const data = item.data ?? {};
  const title = dataText(data.title).trim() || "未命名";
  const formatLabel = kFormatOptions.find((o) => o.value === dataText(data.format))?.label;
  return (
    <ItemDetail
      item={item}
      title={title}
      badge={<ProviderBadge provider={null} fallback={title} size="lg" />}
      chips={formatLabel && <Chip small>{formatLabel}</Chip>}
      onEdit={props.onEdit}
      onDeleted={props.onDeleted}
    >
      <NoteBody item={item} onChanged={reload} autoAddAccount={props.autoAddAccount} />
    </ItemDetail>
  );
}
