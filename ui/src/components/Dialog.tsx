// The modal card and the confirmation dialog every view uses.
import * as RDialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import type { ReactNode } from "react";
import { Words } from "./basics";
import "./Dialog.css";

export function Dialog(props: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: ReactNode;
  description?: ReactNode;
  hideClose?: boolean;
  width?: string;
  className?: string;
  children?: ReactNode;
}) {
  return (
    <RDialog.Root open={props.open} onOpenChange={props.onOpenChange}>
      <RDialog.Portal>
        <RDialog.Overlay className="dialog-overlay" />
        <RDialog.Content
          className={"dialog " + (props.className ?? "")}
          style={{ width: props.width ?? "24rem" }}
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
          {props.children}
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
