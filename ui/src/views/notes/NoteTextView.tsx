// The text of a plain or Markdown note in the detail pane, with its copy button; ticking a task
// box saves the note's text with that line flipped, and takes it back when saving fails.
import { Copy } from "lucide-react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import { toggleTaskLine } from "../../lib/notes/taskLines";
import { MarkdownView } from "./MarkdownView";
import type { ItemView } from "../../api/types";
import { hasBody } from "./noteItem";
import { useNoteBody } from "./useNoteBody";
import { Tip } from "../../components/Tip";

export function copyNoteBody(id: string) {
  call("copy_field", { id, field: "body" }).then(
    () => toast.success("已复制全文", { description: "稍后自动清空剪贴板" }),
    (e) => toast.error(errorMessage(e)),
  );
}

export function SkeletonLines(props: { rows?: number }) {
  return (
    <div className="skeleton-lines" aria-busy="true">
      {Array.from({ length: props.rows ?? 3 }, (_, i) => (
        <span key={i} className="shimmer" style={{ width: `${90 - i * 18}%` }} />
      ))}
    </div>
  );
}

export function NoteTextView(props: { item: ItemView; markdown: boolean }) {
  const { item } = props;
  const { body, error, setBody } = useNoteBody(item);

  const toggleTask = (line: number) => {
    if (body === null) return;
    const next = toggleTaskLine(body, line);
    if (next === body) return;
    setBody(next);
    call("update_item", { id: item.id, data: { ...item.data, body: next } }).catch((e) => {
      setBody(body);
      toast.error(errorMessage(e));
    });
  };

  let content;
  if (error) content = <div className="alert tone-red">{error}</div>;
  else if (body === null) content = <SkeletonLines />;
  else if (body.trim() === "") content = <p className="note-empty"> 还没有内容，点右上角“编辑”开始写</p>;
  else if (props.markdown) content = <MarkdownView source={body} onToggleTask={toggleTask} />;
  else content = <div className="note-plain selectable">{body}</div>;

  return (
    <section className="detail-section note-text">
      <div className="section-head">
        <span className="section-title">内容</span>
        {hasBody(item) && (
          <Tip text="复制全文（稍后自动清空剪贴板）">
            <button
              type="button"
              className="btn btn-outline btn-sm"
              onClick={() => copyNoteBody(item.id)}
            >
              <Copy size={13} /> 复制全文
            </button>
          </Tip>
        )}
      </div>
      {content}
    </section>
  );
}
