// The trash: deleted items with restore and permanent deletion.
import { Trash2 } from "lucide-react";
import { useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { ItemSummary } from "../../api/types";
import { ItemBadge } from "../../components/badges";
import { EmptyState, PageHeader, ShimmerRows } from "../../components/basics";
import { ConfirmDialog } from "../../components/Dialog";
import { relativeTime } from "../../lib/format";
import { trashTypeLabel } from "../../lib/items";
import { useItemList } from "../../stores/itemList";
import { useBusy } from "../../components/useBusy";

export function TrashPage() {
  const trash = useItemList({ trash: true });
  const [purging, setPurging] = useState<ItemSummary | null>(null);
  const { busy, run } = useBusy();

  const restore = (item: ItemSummary) =>
    call("restore_item", { id: item.id }).then(
      () => toast.success(`已恢复 ${item.title}`),
      (e) => toast.error(errorMessage(e)),
    );

  const purge = () => {
    if (!purging) return;
    void run(
      async () => {
        await call("purge_item", { id: purging.id });
        setPurging(null);
        toast.success("已彻底删除");
      },
      (e) => {
        setPurging(null);
        toast.error(errorMessage(e));
      },
    );
  };

  return (
    <div className="page">
      <PageHeader
        title="回收站"
        count={trash.items.length}
        subtitle="删除的条目先放在这里。同步上线后，回收站保留 30 天。"
      />
      {trash.loaded && trash.items.length === 0 ? (
        <EmptyState
          icon={<Trash2 size={24} />}
          title="回收站是空的"
          text="删除的条目和停止跟踪的密档会先放在这里，可以随时恢复。"
        />
      ) : (
        <section className="card">
          {!trash.loaded && <ShimmerRows />}
          {trash.items.map((item) => (
            <div className="list-row static" key={item.id}>
              <ItemBadge item={item} />
              <span className="row-main">
                <span className="row-title">{item.title}</span>
                <span className="row-sub">
                  {trashTypeLabel(item.type)} · 删除于 {relativeTime(item.updated_at)}
                </span>
              </span>
              <button type="button" className="btn btn-outline btn-sm" onClick={() => restore(item)}>
                恢复
              </button>
              <button type="button" className="btn btn-danger btn-sm" onClick={() => setPurging(item)}>
                彻底删除
              </button>
            </div>
          ))}
        </section>
      )}
      <ConfirmDialog
        open={purging !== null}
        onOpenChange={(o) => !o && !busy && setPurging(null)}
        title={`彻底删除「${purging?.title ?? ""}」？`}
        description="条目及其历史版本会从本机永久删除，无法恢复。"
        action="彻底删除"
        destructive
        busy={busy}
        onConfirm={purge}
      />
    </div>
  );
}
