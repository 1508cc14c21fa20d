// A tooltip over one control, drawn by the interface instead of the system toolkit; the window's
// tooltip provider opens it without delay. It opens on hover and on keyboard focus, not when a
// dialog moves the focus to its control on opening.
import * as Tooltip from "@radix-ui/react-tooltip";
import type { FocusEvent, ReactElement } from "react";
import "./Tip.css";

const skipUnlessKeyboardFocus = (e: FocusEvent<HTMLElement>) => {
  if (!e.currentTarget.matches(":focus-visible")) e.preventDefault();
};

export function Tip(props: { text: string; children: ReactElement }) {
  return (
    <Tooltip.Root>
      <Tooltip.Trigger asChild onFocus={skipUnlessKeyboardFocus}>
        {props.children}
      </Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content className="tip" sideOffset={6}>
          {props.text}
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}
