// A tooltip over one control; the window's tooltip provider opens it without delay.
import * as Tooltip from "@radix-ui/react-tooltip";
import type { ReactElement } from "react";

export function Tip(props: { text: string; children: ReactElement }) {
  return (
    <Tooltip.Root>
      <Tooltip.Trigger asChild>{props.children}</Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content className="tip" sideOffset={6}>
          {props.text}
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}
