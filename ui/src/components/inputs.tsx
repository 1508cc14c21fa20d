// Form controls: the secret input, switch, check box, segmented choice and tag input.
import * as RCheckbox from "@radix-ui/react-checkbox";
import * as RSwitch from "@radix-ui/react-switch";
import { Check, Eye, EyeOff, X } from "lucide-react";
import { forwardRef, useEffect, useRef, useState, type InputHTMLAttributes, type ReactNode } from "react";
import { useEditedBy } from "./dialogEdits";
import { Tip } from "./Tip";
import "./inputs.css";

type SecretInputProps = InputHTMLAttributes<HTMLInputElement> & {
  icon?: ReactNode;
  secret?: boolean;
};

export const SecretInput = forwardRef<HTMLInputElement, SecretInputProps>(function SecretInput(
  { icon, secret, className, ...rest },
  ref,
) {
  const [shown, setShown] = useState(false);
  return (
    <div className={"input-wrap " + (className ?? "")}>
      {icon && <span className="input-icon">{icon}</span>}
      <input ref={ref} className="input" {...rest} type={secret && !shown ? "password" : rest.type ?? "text"} />
      {secret && (
        <Tip text={shown ? "隐藏" : "显示"}>
          <button
            type="button"
            className="input-eye"
            tabIndex={-1}
            aria-label={shown ? "隐藏" : "显示"}
            onClick={() => setShown((s) => !s)}
          >
            {shown ? <EyeOff size={15} /> : <Eye size={15} />}
          </button>
        </Tip>
      )}
    </div>
  );
});

export function Switch(props: {
  checked: boolean;
  onCheckedChange: (v: boolean) => void;
  disabled?: boolean;
  id?: string;
  label?: string;
}) {
  const onCheckedChange = useEditedBy(props.onCheckedChange);
  return (
    <RSwitch.Root
      id={props.id}
      className="switch"
      checked={props.checked}
      onCheckedChange={onCheckedChange}
      disabled={props.disabled}
      aria-label={props.label}
    >
      <RSwitch.Thumb className="switch-thumb" />
    </RSwitch.Root>
  );
}

export function Checkbox(props: {
  checked: boolean;
  onCheckedChange: (v: boolean) => void;
  id?: string;
  disabled?: boolean;
  label?: string;
}) {
  const onCheckedChange = useEditedBy(props.onCheckedChange);
  return (
    <RCheckbox.Root
      id={props.id}
      className="checkbox"
      checked={props.checked}
      disabled={props.disabled}
      aria-label={props.label}
      onCheckedChange={(v) => onCheckedChange(v === true)}
    >
      <RCheckbox.Indicator>
        <Check size={13} strokeWidth={3} />
      </RCheckbox.Indicator>
    </RCheckbox.Root>
  );
}

// The options in ascending order with the current value added when it is not among them.
export function segmentedOptions(options: number[], current: number): number[] {
  return options.includes(current) ? options : [...options, current].sort((a, b) => a - b);
}

export function SegmentedChoice(props: {
  options: number[];
  value: number;
  unit: string;
  label?: (v: number) => string | null;
  onChange: (v: number) => void;
}) {
  const onChange = useEditedBy(props.onChange);
  return (
    <div className="segmented" role="radiogroup">
      {segmentedOptions(props.options, props.value).map((v) => (
        <button
          key={v}
          type="button"
          role="radio"
          aria-checked={v === props.value}
          className={"segment" + (v === props.value ? " on" : "")}
          onClick={() => v !== props.value && onChange(v)}
        >
          {props.label?.(v) ?? (
            <>
              {v}
              <small>{props.unit}</small>
            </>
          )}
        </button>
      ))}
    </div>
  );
}

// Adds a typed tag unless it is empty or already present; a leading "#" is dropped.
export function addTag(tags: string[], text: string): string[] {
  const tag = text.trim().replace(/^#/, "").trim();
  return tag === "" || tags.includes(tag) ? tags : [...tags, tag];
}

export function TagInput(props: { value: string; onChange: (v: string) => void }) {
  const onChange = useEditedBy(props.onChange);
  const tags = props.value ? props.value.split(",").filter((t) => t !== "") : [];
  const [text, setText] = useState("");
  const commit = () => {
    const next = addTag(tags, text);
    setText("");
    if (next !== tags) onChange(next.join(","));
  };
  return (
    <div className="tag-input">
      {tags.map((t) => (
        <span key={t} className="chip tone-gray chip-sm">
          #{t}
          <button type="button" aria-label="删除" onClick={() => onChange(tags.filter((x) => x !== t).join(","))}>
            <X size={11} />
          </button>
        </span>
      ))}
      <input
        value={text}
        placeholder={tags.length === 0 ? "输入后回车，如 work、prod" : undefined}
        onChange={(e) => {
          const v = e.target.value;
          if (v.endsWith(",") || v.endsWith("，")) {
            const next = addTag(tags, v.slice(0, -1));
            setText("");
            if (next !== tags) onChange(next.join(","));
          } else setText(v);
        }}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            commit();
          } else if (e.key === "Backspace" && text === "" && tags.length > 0) {
            onChange(tags.slice(0, -1).join(","));
          }
        }}
        onBlur={commit}
      />
    </div>
  );
}

// A text field that a select's choice reveals ("其他…", "新建分组…"): it takes the focus once
// shown. The select hands the focus back to itself when its list closes, a moment after the
// choice; the field takes it after that.
export function RevealedInput(props: InputHTMLAttributes<HTMLInputElement>) {
  const own = useRef<HTMLInputElement>(null);
  useEffect(() => {
    const timer = window.setTimeout(() => own.current?.focus(), 0);
    return () => window.clearTimeout(timer);
  }, []);
  return <input ref={own} className="input" {...props} />;
}
