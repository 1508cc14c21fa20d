// One secret field of an item's detail: masked until revealed for ten seconds, copied through
// the back end's clipboard with its clearing. The plain value lives only in this block's state
// and is dropped when the time is up, on a click, or when the block goes away.
import { Copy, Eye } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { call } from "../api/commands";
import { errorMessage } from "../api/errors";
import type { FieldDef } from "../lib/fields";
import { kMaskedText, kMaskedTextarea, kRevealSecs, revealBarFraction, revealSecsLeft } from "../lib/reveal";

export function SecretFieldBlock(props: { id: string; field: FieldDef; present: boolean }) {
  const { id, field } = props;
  const [revealed, setRevealed] = useState<{ value: string; at: number } | null>(null);
  const [now, setNow] = useState(Date.now());
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  useEffect(() => {
    if (!revealed) return;
    const tick = () => {
      const t = Date.now();
      if (revealSecsLeft(revealed.at, t) === 0) setRevealed(null);
      else setNow(t);
    };
    const timer = window.setInterval(tick, 100);
    return () => window.clearInterval(timer);
  }, [revealed]);

  if (!props.present)
    return (
      <div className="secret-block">
        <div className="field-label">{field.label}</div>
        <div className="secret-box empty">未填写</div>
      </div>
    );

  const toggle = () => {
    if (revealed) {
      setRevealed(null);
      return;
    }
    call("reveal_field", { id, field: field.key }).then(
      (value) => {
        if (!alive.current) return;
        const at = Date.now();
        setNow(at);
        setRevealed({ value, at });
      },
      (e) => toast.error(errorMessage(e)),
    );
  };

  const copy = () =>
    call("copy_field", { id, field: field.key }).then(
      () => toast.success(`已复制${field.label}`, { description: "稍后自动清空剪贴板" }),
      (e) => toast.error(errorMessage(e)),
    );

  const secs = revealed ? revealSecsLeft(revealed.at, now) : kRevealSecs;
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
        <div className="reveal-bar" style={{ width: `${revealBarFraction(revealed.at, now) * 100}%` }} />
      )}
    </div>
  );
}
