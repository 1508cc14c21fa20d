// A drop-down menu under a button. It is drawn in a layer of its own above the page, so that no
// list or card that clips its content cuts it off, and it turns or slides to stay inside the
// window. Arrow keys move between its entries; it closes on a choice, on Escape and on a click
// elsewhere.
import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import { useRef, type ReactElement, type ReactNode } from "react";
import { useEscapableOpen } from "./escape";
import { Tip } from "./Tip";
import "./Menu.css";

export type MenuEntry =
  | { kind: "item"; label: ReactNode; onSelect: () => void; disabled?: boolean; danger?: boolean }
  | { kind: "separator" };

export function Menu(props: {
  // The button that opens the menu; the menu gives it its press and its expanded state.
  trigger: ReactElement;
  entries: MenuEntry[];
  label: string;
  // A tooltip over the button.
  tip?: string;
  // The menu's edge lined up with the button's: its end (right) edge unless told otherwise.
  align?: "start" | "end";
}) {
  // A choice leaves the focus where it was before the menu opened, such as in an editor whose
  // toolbar holds the button; a dialog the choice opened keeps the focus it took.
  const before = useRef<Element | null>(null);
  const content = useRef<HTMLDivElement>(null);
  const [open, setOpen] = useEscapableOpen();
  const onOpenChange = (opened: boolean) => {
    if (opened) before.current = document.activeElement;
    setOpen(opened);
  };
  const onCloseAutoFocus = (e: Event) => {
    const now = document.activeElement;
    const taken = now !== null && now !== document.body && !content.current?.contains(now);
    const back = before.current;
    before.current = null;
    if (taken) e.preventDefault();
    else if (back instanceof HTMLElement && back.isConnected && back !== document.body) {
      e.preventDefault();
      back.focus();
    }
  };

  const button = <DropdownMenu.Trigger asChild>{props.trigger}</DropdownMenu.Trigger>;
  return (
    <DropdownMenu.Root modal={false} open={open} onOpenChange={onOpenChange}>
      {props.tip ? <Tip text={props.tip}>{button}</Tip> : button}
      <DropdownMenu.Portal>
        <DropdownMenu.Content
          ref={content}
          className="menu"
          aria-label={props.label}
          align={props.align ?? "end"}
          sideOffset={4}
          collisionPadding={8}
          loop
          onCloseAutoFocus={onCloseAutoFocus}
        >
          {props.entries.map((e, i) =>
            e.kind === "separator" ? (
              <DropdownMenu.Separator key={i} className="menu-separator" />
            ) : (
              <DropdownMenu.Item
                key={i}
                className={"menu-item" + (e.danger ? " danger" : "")}
                disabled={e.disabled}
                onSelect={e.onSelect}
              >
                {e.label}
              </DropdownMenu.Item>
            ),
          )}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
