// A password list still kept as text: the way to convert it into accounts, and the text itself.
import { ArrowRightLeft, Copy } from "lucide-react";
import type { ItemView } from "../../api/types";
import { copyNoteBody, SkeletonLines } from "./NoteTextView";
import { useNoteBody } from "./useNoteBody";

export function TextPasswordListView(props: { item: ItemView; onConvert: () => void }) {
  const { body, error } = useNoteBody(props.item);
  return (
    <section className="detail-section text-password-list">
      <div className="convert-box">
        <div>
          <div className="convert-title">这是文本格式的密码清单</div>
          <p className="field-note">转换为账号清单后，账号明文显示、密码单独隐藏和复制，改密码时自动保留旧密码。转换前可以逐行核对。</p>
        </div>
        <button type="button" className="btn btn-primary btn-sm" onClick={props.onConvert}>
          <ArrowRightLeft size={13} /> 转换为账号清单
        </button>
      </div>
      <div className="section-head">
        <span className="section-title">原文</span>
        <button type="button" className="btn btn-outline btn-sm" onClick={() => copyNoteBody(props.item.id)}>
          <Copy size={13} /> 复制全文
        </button>
      </div>
      {error ? (
        <div className="alert tone-red">{error}</div>
      ) : body === null ? (
        <SkeletonLines />
      ) : (
        <div className="note-plain mono selectable">{body}</div>
      )}
    </section>
  );
}
