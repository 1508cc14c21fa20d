// Converting a text password list into accounts: the rows the back end recognised, editable,
// with the lines it could not read, then the conversion of the counted rows.
import { Plus, X } from "lucide-react";
import { useEffect, useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import { Dialog } from "../../components/Dialog";
import { urlHost } from "../../lib/notes/accounts";
import { countedRows, emptyRow, type ConvertRow } from "../../lib/notes/convertRows";
import { useBusy } from "../../components/useBusy";
import { Tip } from "../../components/Tip";

const kColumns: [keyof ConvertRow, string][] = [
  ["title", "名称"],
  ["username", "账号"],
  ["password", "密码"],
  ["url", "网址"],
  ["notes", "备注"],
];

export function ConvertToAccountsDialog(props: { listId: string; onClose: () => void; onChanged: () => void }) {
  const [rows, setRows] = useState<ConvertRow[] | null>(null);
  // The rows as guessed: any edit, an added or a removed row included, makes new rows.
  const [guessed, setGuessed] = useState<ConvertRow[] | null>(null);
  const [skipped, setSkipped] = useState<string[]>([]);
  const [error, setError] = useState<string | null>(null);
  const { busy, run } = useBusy({ stayBusy: true });

  useEffect(() => {
    call("note_convert_preview", { id: props.listId }).then(
      (preview) => {
        const shown = preview.entries.map((r) => ({ ...emptyRow(), ...r }));
        setRows(shown);
        setGuessed(shown);
        setSkipped(preview.skipped);
      },
      (e) => setError(errorMessage(e)),
    );
    // The previewed passwords live only in this dialog and go with it.
    return () => {
      setRows(null);
      setGuessed(null);
    };
  }, [props.listId]);

  const set = (i: number, key: keyof ConvertRow, value: string) =>
    setRows((rs) => rs && rs.map((r, k) => (k === i ? { ...r, [key]: value } : r)));
  const counted = rows ? countedRows(rows) : [];

  const convert = async () => {
    if (counted.length === 0) {
      setError("至少要有一个账号");
      return;
    }
    await run(async () => {
      setError(null);
      const n = await call("note_convert", { id: props.listId, rows: counted });
      toast.success(`已转换为 ${n} 个账号`, { description: "原文本保留在条目的历史版本里" });
      props.onChanged();
      props.onClose();
    }, (failure) => setError(errorMessage(failure)));
  };

  return (
    <Dialog
      open
      onOpenChange={(o) => !o && !busy && props.onClose()}
      dirty={rows !== guessed}
      title="转换为账号清单"
      description="按常见写法猜出了下面这些账号，逐行核对、改好后再转换。转换后原文本会被替换，旧版本仍保留在条目历史里。"
      width="52rem"
    >
      <div className="convert-grid" role="table">
        <div className="convert-row convert-header" role="row">
          {kColumns.map(([key, label]) => (
            <span key={key} role="columnheader">
              {label}
            </span>
          ))}
          <span />
        </div>
        {rows?.map((row, i) => (
          <div key={i} className="convert-row" role="row">
            {kColumns.map(([key, label]) => (
              <input
                key={key}
                className={"input" + (key === "password" ? " mono" : "")}
                aria-label={label}
                value={row[key]}
                placeholder={key === "title" ? urlHost(row.url) || row.username : undefined}
                onChange={(e) => set(i, key, e.target.value)}
              />
            ))}
            <Tip text="去掉这一行">
              <button type="button" className="icon-btn" aria-label="去掉这一行" onClick={() => setRows((rs) => rs && rs.filter((_, k) => k !== i))}>
                <X size={14} />
              </button>
            </Tip>
          </div>
        ))}
        {rows !== null && rows.length === 0 && <p className="note-empty">没有认出账号，可以手动添加，或参考下面的原文。</p>}
      </div>
      <button type="button" className="btn btn-outline btn-sm" disabled={rows === null} onClick={() => setRows((rs) => [...(rs ?? []), emptyRow()])}>
        <Plus size={13} /> 添加一行
      </button>
      {skipped.length > 0 && (
        <div className="skipped-box">
          <div className="skipped-title">这 {skipped.length} 行没认出来，转换后不会保留</div>
          {skipped.map((line, i) => (
            <div key={i} className="skipped-line">
              <span className="mono">{line}</span>
              <button
                type="button"
                className="btn btn-outline btn-sm"
                onClick={() => {
                  setSkipped((s) => s.filter((_, k) => k !== i));
                  setRows((rs) => [...(rs ?? []), { ...emptyRow(), title: line }]);
                }}
              >
                作为账号添加
              </button>
            </div>
          ))}
        </div>
      )}
      <div className="dialog-footer convert-footer">
        <span className={error ? "convert-error" : "convert-count"}>{error ?? `将创建 ${counted.length} 个账号`}</span>
        <button type="button" className="btn btn-outline" disabled={busy} onClick={props.onClose}>
          取消
        </button>
        <button type="button" className="btn btn-primary" disabled={busy || rows === null} onClick={convert}>
          {busy ? "转换中…" : "转换"}
        </button>
      </div>
    </Dialog>
  );
}
