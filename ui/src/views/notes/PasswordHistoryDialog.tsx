// The old passwords of one account: each revealed for ten seconds, copied, or made current again.
import { Copy, Eye, EyeOff, RotateCcw } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import type { HistoryEntry } from "../../api/types";
import { errorMessage } from "../../api/errors";
import { ShimmerRows } from "../../components/basics";
import { Dialog } from "../../components/Dialog";
import { accountName, historyLabel, type Account } from "../../lib/notes/accounts";
import { revealBarFraction } from "../../lib/reveal";
import { kMaskedPassword } from "./EntryRow";
import { useReveal } from "../../components/useReveal";
import { Tip } from "../../components/Tip";

export function PasswordHistoryDialog(props: { listId: string; account: Account; onClose: () => void; onChanged: () => void }) {
  const { listId, account } = props;
  const [rows, setRows] = useState<HistoryEntry[] | null>(null);
  const reveal = useReveal();

  const load = useCallback(() => {
    call("note_history_list", { id: listId, entryId: account.id }).then(setRows, (e) => {
      setRows([]);
      toast.error(errorMessage(e));
    });
  }, [listId, account.id]);
  useEffect(load, [load]);

  const toggle = (row: HistoryEntry) =>
    reveal.toggle(String(row.index), () =>
      call("note_history_reveal", { id: listId, entryId: account.id, index: row.index }),
    );
  const copy = (row: HistoryEntry) =>
    call("note_history_copy", { id: listId, entryId: account.id, index: row.index }).then(
      () => toast.success("已复制旧密码", { description: "稍后自动清空剪贴板" }),
      (e) => toast.error(errorMessage(e)),
    );
  const restore = (row: HistoryEntry) =>
    call("note_history_restore", { id: listId, entryId: account.id, index: row.index }).then(
      () => {
        reveal.hide();
        toast.success("已恢复为当前密码", { description: "原来的密码存进了旧密码" });
        props.onChanged();
        load();
      },
      (e) => toast.error(errorMessage(e)),
    );

  return (
    <Dialog
      open
      onOpenChange={(o) => !o && props.onClose()}
      title={`旧密码 · ${accountName(account)}`}
      description="改密码时原来的密码存在这里，最多保留 5 个。网站没改成功时可以把旧的恢复回来。"
      width="30rem"
    >
      <div className="history-rows">
        {rows === null && <ShimmerRows rows={2} />}
        {rows !== null && rows.length === 0 && <p className="note-empty">还没有旧密码</p>}
        {rows?.map((row) => {
          const shown = reveal.shownOf(String(row.index));
          const label = historyLabel(row.changed_at);
          return (
            <div key={row.index} className="history-row">
              <span className={"mono history-value" + (shown ? " selectable" : " masked")}>{shown ? shown.value : kMaskedPassword}</span>
              <Tip text={label.tooltip}>
                <span className="history-label">
                  {label.text}
                </span>
              </Tip>
              <span className="history-actions">
                <Tip text={shown ? "隐藏" : "显示 10 秒"}>
                  <button type="button" className="icon-btn" aria-label={shown ? "隐藏" : "显示 10 秒"} onClick={() => toggle(row)}>
                    {shown ? <EyeOff size={13} /> : <Eye size={13} />}
                  </button>
                </Tip>
                <Tip text="复制">
                  <button type="button" className="icon-btn" aria-label="复制" onClick={() => copy(row)}>
                    <Copy size={13} />
                  </button>
                </Tip>
                <Tip text="恢复成当前密码，当前密码存进旧密码">
                  <button type="button" className="btn btn-outline btn-sm" onClick={() => restore(row)}>
                    <RotateCcw size={12} /> 恢复
                  </button>
                </Tip>
              </span>
              {shown && <div className="reveal-bar" style={{ width: `${revealBarFraction(shown.at, reveal.now) * 100}%` }} />}
            </div>
          );
        })}
      </div>
    </Dialog>
  );
}
