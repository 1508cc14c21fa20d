// The modal card and the confirmation dialog every view uses.
import * as RDialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import { useCallback, useState, type ReactNode } from "react";
import { Words } from "./basics";
import { DialogEdits } from "./dialogEdits";
import "./Dialog.css";

// The drawn choices a click picks: segmented choices, chips, list rows, check boxes, switches.
const kPicks = '[role="radio"], [role="option"], [role="checkbox"], [role="switch"], [aria-pressed]';

// A dialog whose fields or picks the user changed stays open on a click beside it, which would
// drop them unasked; Escape, its close button and 取消 still close it. Typing, a click on a
// choice and the drawn controls tell the dialog of a change themselves. `dirty`, when given,
// decides instead: a dialog that compares its fields with what it opened with, or knows of a
// change the page's events do not show (a folder picked through the system's dialog), or has
// nothing left to lose (a finished step).
export function Dialog(props: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: ReactNode;
  description?: ReactNode;
  hideClose?: boolean;
  dirty?: boolean;
  width?: string;
  className?: string;
  children?: ReactNode;
}) {
  const [edited, setEdited] = useState(false);
  const [wasOpen, setWasOpen] = useState(props.open);
  if (wasOpen !== props.open) {
    // Every opening starts unchanged.
    setWasOpen(props.open);
    setEdited(false);
  }
  const markEdited = useCallback(() => setEdited(true), []);
  const keep = props.dirty ?? edited;
  return (
    <RDialog.Root open={props.open} onOpenChange={props.onOpenChange}>
      <RDialog.Portal>
        <RDialog.Overlay className="dialog-overlay" />
        <RDialog.Content
          className={"dialog " + (props.className ?? "")}
          style={{ width: props.width ?? "24rem" }}
          onPointerDownOutside={(e) => keep && e.preventDefault()}
          onChange={markEdited}
          onInput={markEdited}
          onClick={(e) => e.target instanceof Element && e.target.closest(kPicks) && markEdited()}
          aria-describedby={props.description ? undefined : undefined}
        >
          <RDialog.Title className="dialog-title">{props.title}</RDialog.Title>
          {props.description ? (
            <RDialog.Description className="dialog-text">
              <Words>{props.description}</Words>
            </RDialog.Description>
          ) : (
            <RDialog.Description className="sr-only" />
          )}
          <DialogEdits.Provider value={markEdited}>{props.children}</DialogEdits.Provider>
          {!props.hideClose && (
            <RDialog.Close className="dialog-close" aria-label="关闭">
              <X size={16} />
            </RDialog.Close>
          )}
        </RDialog.Content>
      </RDialog.Portal>
    </RDialog.Root>
  );
}

export function ConfirmDialog(props: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: ReactNode;
  description: ReactNode;
  action: string;
  destructive?: boolean;
  busy?: boolean;
  onConfirm: () => void;
}) {
  return (
    <Dialog
      open={props.open}
      onOpenChange={props.onOpenChange}
      title={props.title}
      description={props.description}
      hideClose={props.busy}
    >
      <div className="dialog-footer">
        <button className="btn btn-outline" onClick={() => props.onOpenChange(false)} disabled={props.busy}>
          取消
        </button>
        <button
          className={"btn " + (props.destructive ? "btn-danger" : "btn-primary")}
          onClick={props.onConfirm}
          disabled={props.busy}
        >
          {props.action}
        </button>
      </div>
    </Dialog>
  );
}
