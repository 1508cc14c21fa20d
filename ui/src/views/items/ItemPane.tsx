// What an items page shows on the right for each pane state. The page says what an item's
// detail, its editor, a new item's form and the empty pane are; each opened item or form gets a
// fresh view of its own, so that one item's state never carries over to the next.
import { Fragment, type ReactNode } from "react";
import type { PaneState } from "./useItemPane";

export function ItemPane(props: {
  pane: PaneState;
  detail: (id: string, autoAdd: boolean) => ReactNode;
  editor: (id: string) => ReactNode;
  // A page without a form of its own for new items shows the empty pane instead.
  newForm?: () => ReactNode;
  empty: () => ReactNode;
}) {
  const { pane } = props;
  switch (pane.kind) {
    case "view":
      return <Fragment key={pane.id}>{props.detail(pane.id, pane.autoAdd ?? false)}</Fragment>;
    case "edit":
      return <Fragment key={"edit" + pane.id}>{props.editor(pane.id)}</Fragment>;
    case "new":
      if (props.newForm) return <Fragment key="new">{props.newForm()}</Fragment>;
      return <Fragment key="none">{props.empty()}</Fragment>;
    default:
      return <Fragment key="none">{props.empty()}</Fragment>;
  }
}

// Whether the pane shows the item, as its detail or its editor: its row in the list is marked.
export function paneHolds(pane: PaneState, id: string): boolean {
  return (pane.kind === "view" || pane.kind === "edit") && pane.id === id;
}
