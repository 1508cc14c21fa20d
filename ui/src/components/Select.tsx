// A choice of one value from a list, drawn by the interface itself rather than by the system
// toolkit, so that it follows the interface's type, colours and dark theme.
import * as RSelect from "@radix-ui/react-select";
import { Check, ChevronDown } from "lucide-react";
import { useEditedBy } from "./dialogEdits";
import { useEscapableOpen } from "./escape";
import "./Select.css";

export type SelectOption = { value: string; label: string; disabled?: boolean } | { separator: true };

// The list keeps the empty string for "nothing chosen", while the views use it as a real choice
// ("no group"); that one value travels under a name of its own.
const kEmptyValue = "__empty__";
const wrapValue = (v: string) => (v === "" ? kEmptyValue : v);
const unwrapValue = (v: string) => (v === kEmptyValue ? "" : v);

export function Select(props: {
  value: string;
  onChange: (value: string) => void;
  options: SelectOption[];
  id?: string;
  label?: string;
  placeholder?: string;
  disabled?: boolean;
  className?: string;
}) {
  const onChange = useEditedBy(props.onChange);
  const [open, setOpen] = useEscapableOpen();
  return (
    <RSelect.Root
      open={open}
      onOpenChange={setOpen}
      value={wrapValue(props.value)}
      onValueChange={(v) => onChange(unwrapValue(v))}
      disabled={props.disabled}
    >
      <RSelect.Trigger id={props.id} className={"select " + (props.className ?? "")} aria-label={props.label}>
        <span className="select-value">
          <RSelect.Value placeholder={props.placeholder} />
        </span>
        <RSelect.Icon className="select-icon">
          <ChevronDown size={14} />
        </RSelect.Icon>
      </RSelect.Trigger>
      <RSelect.Portal>
        <RSelect.Content
          className="select-content"
          position="popper"
          sideOffset={4}
          collisionPadding={8}
          onCloseAutoFocus={(e) => {
            // A choice that revealed a field of its own ("其他…", "新建分组…") moved the focus
            // into that field (RevealedInput); it stays there instead of going back to the select.
            const now = document.activeElement;
            if (now instanceof HTMLInputElement && !now.closest(".select-content")) e.preventDefault();
          }}
        >
          <RSelect.Viewport className="select-viewport">
            {props.options.map((o, i) =>
              "separator" in o ? (
                <RSelect.Separator key={"sep" + i} className="select-separator" />
              ) : (
                <RSelect.Item key={o.value} value={wrapValue(o.value)} disabled={o.disabled} className="select-item">
                  <RSelect.ItemText>{o.label}</RSelect.ItemText>
                  <RSelect.ItemIndicator className="select-check">
                    <Check size={13} strokeWidth={2.5} />
                  </RSelect.ItemIndicator>
                </RSelect.Item>
              ),
            )}
          </RSelect.Viewport>
        </RSelect.Content>
      </RSelect.Portal>
    </RSelect.Root>
  );
}
