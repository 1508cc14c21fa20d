// The detail pane of one item, shared by the items pages: the item read from the back end and
// read again when items change, its header with badge, chips, edit and delete, the page's own
// body, then its tags and notes and the encryption note.
import { Pencil, Trash2 } from "lucide-react";
import { useCallback, useEffect, useState, type ReactNode } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { ItemView } from "../../api/types";
import { ExpiryBadge } from "../../components/badges";
import { Chip, ShimmerRows, Words } from "../../components/basics";
import { ConfirmDialog } from "../../components/Dialog";
import { splitTags } from "../../lib/fields";
import { relativeTime } from "../../lib/format";
import { useEvent, useLatestLoad } from "../../stores/useEvent";
import { Tip } from "../../components/Tip";
import { useBusy } from "../../components/useBusy";

// A member of an item's data as text: missing ones empty, lists joined by commas.
export const dataText = (v: unknown) =>
  v === undefined || v === null ? "" : Array.isArray(v) ? v.join(",") : String(v);

// The item with the given id, null while it loads; reload reads it again.
export function useItemView(id: string) {
  const [item, setItem] = useState<ItemView | null>(null);
  const start = useLatestLoad();
  const reload = useCallback(() => {
    start(
      () => call("get_item", { id }),
      (r) => (r.ok ? setItem(r.value) : toast.error(errorMessage(r.error))),
    );
  }, [id, start]);
  useEffect(reload, [reload]);
  useEvent("items-changed", reload);
  return { item, reload };
}

export function DetailLoading() {
  return (
    <div className="item-detail">
      <ShimmerRows rows={4} />
    </div>
  );
}

export function ItemDetail(props: {
  item: ItemView;
  title: string;
  badge: ReactNode;
  // The chips before the expiry badge and the time of the last change.
  chips: ReactNode;
  onEdit: () => void;
  onDeleted: () => void;
  // The delete question's text and the note of its toast, where a page says more.
  deleteText?: string;
  deletedNote?: string;
  children: ReactNode;
}) {
  const { item, title } = props;
  const [confirming, setConfirming] = useState(false);
  const { busy, run } = useBusy();
  const data = item.data ?? {};
  const tags = splitTags(dataText(data.tags));
  const notes = dataText(data.notes);

  const remove = () => {
    void run(
      async () => {
        await call("delete_item", { id: item.id });
        setConfirming(false);
        toast.success("已移到回收站", { description: props.deletedNote ?? "可以在回收站恢复" });
        props.onDeleted();
      },
      (e) => {
        setConfirming(false);
        toast.error(errorMessage(e));
      },
    );
  };

  return (
    <div className="item-detail">
      <header className="detail-head">
        {props.badge}
        <div className="detail-heading">
          <h2 className="detail-title">{title}</h2>
          <div className="detail-chips">
            {props.chips}
            <ExpiryBadge date={dataText(data.expires_at) || null} />
            <span className="row-time">更新于 {relativeTime(item.updated_at)}</span>
          </div>
        </div>
        <div className="detail-actions">
          <button type="button" className="btn btn-outline btn-sm" onClick={props.onEdit}>
            <Pencil size={13} /> 编辑
          </button>
          <Tip text="删除">
            <button type="button" className="icon-btn" aria-label="删除" onClick={() => setConfirming(true)}>
              <Trash2 size={15} />
            </button>
          </Tip>
        </div>
      </header>
      <div className="detail-body">
        {props.children}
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
        <p className="detail-foot">
          <Words>内容用 XChaCha20-Poly1305 加密保存在本机，锁定后界面不保留任何明文。</Words>
        </p>
      </div>
      <ConfirmDialog
        open={confirming}
        onOpenChange={(o) => !busy && setConfirming(o)}
        title={`删除「${title}」？`}
        description={props.deleteText ?? "条目会移到回收站，之后可以恢复。"}
        action="移到回收站"
        destructive
        busy={busy}
        onConfirm={remove}
      />
    </div>
  );
}
