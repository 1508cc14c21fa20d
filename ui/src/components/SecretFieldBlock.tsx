// One secret field of an item's detail: masked until revealed for ten seconds, copied through
// the back end's clipboard with its clearing. The plain value lives only in the reveal's state
// and is dropped when the time is up, on a click, on lock, or when the block goes away.
import { Copy, Eye } from "lucide-react";
import { toast } from "sonner";
import { call } from "../api/commands";
import { errorMessage } from "../api/errors";
import type { FieldDef } from "../lib/fields";
import { spaced } from "../lib/spacing";
import { kMaskedText, kMaskedTextarea, kRevealSecs, revealBarFraction, revealSecsLeft } from "../lib/reveal";
import { useReveal } from "./useReveal";
import "./SecretFieldBlock.css";

export function SecretFieldBlock(props: { id: string; field: FieldDef; present: boolean }) {
  const { id, field } = props;
  const reveal = useReveal();
  const revealed = reveal.shownOf(field.key);

  if (!props.present)
    return (
      <div className="secret-block">
        <div className="field-label">{field.label}</div>
        <div className="secret-box empty">未填写</div>
      </div>
    );

  const toggle = () => reveal.toggle(field.key, () => call("reveal_field", { id, field: field.key }));

  const copy = () =>
    call("copy_field", { id, field: field.key }).then(
      () => toast.success(spaced`已复制${field.label}`, { description: "稍后自动清空剪贴板" }),
      (e) => toast.error(errorMessage(e)),
    );

  const secs = revealed ? revealSecsLeft(revealed.at, reveal.now) : kRevealSecs;
  return (
    <div className="secret-block">
      <div className="secret-head">
        <span className="field-label">{field.label}</span>
        <span className="secret-actions">
          <button type="button" className="btn btn-outline btn-sm" onClick={toggle}>
            {revealed ? `隐藏 ${secs}s` : (
              <>
                <Eye size={13} />
                显示
              </>
            )}
          </button>
          <button type="button" className="btn btn-outline btn-sm" onClick={copy}>
            <Copy size={13} /> 复制
          </button>
        </span>
      </div>
      <div className={"secret-box" + (revealed ? " revealed mono selectable" : " masked")} data-testid={`secret-${field.key}`}>
        {revealed ? revealed.value : field.kind === "secret-textarea" ? kMaskedTextarea : kMaskedText}
      </div>
      {revealed && (
        <div className="reveal-bar" style={{ width: `${revealBarFraction(revealed.at, reveal.now) * 100}%` }} />
      )}
    </div>
  );
}
