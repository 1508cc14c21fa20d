// A note's Markdown rendered: clicks on task boxes are reported by source line, clicks on links
// open web and mail addresses through the back end and refuse every other scheme.
import { useMemo } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import { kRefusedLinkText, linkAction } from "../../lib/notes/links";
import { renderMarkdown } from "../../lib/notes/markdown";

export function openNoteLink(address: string) {
  switch (linkAction(address)) {
    case "open":
      call("note_open_link", { url: address.trim() }).catch((e) => toast.error(errorMessage(e)));
      break;
    case "refuse":
      toast.error(kRefusedLinkText, { description: address });
      break;
    case "ignore":
      break;
  }
}

export function MarkdownView(props: { source: string; onToggleTask?: (line: number) => void; className?: string }) {
  const html = useMemo(() => renderMarkdown(props.source), [props.source]);

  const onClick = (e: React.MouseEvent<HTMLDivElement>) => {
    const target = e.target as HTMLElement;
    if (target instanceof HTMLInputElement && target.classList.contains("md-task")) {
      // The box shows the saved text's state, so the click itself changes nothing.
      e.preventDefault();
      props.onToggleTask?.(Number(target.dataset.line));
      return;
    }
    const link = target.closest("a");
    if (!link) return;
    e.preventDefault();
    openNoteLink(link.dataset.href ?? "");
  };

  // Middle clicks would open a link in a new view past the handler above.
  const onAuxClick = (e: React.MouseEvent<HTMLDivElement>) => {
    if ((e.target as HTMLElement).closest("a")) e.preventDefault();
  };

  return (
    <div
      className={"markdown-view " + (props.className ?? "")}
      onClick={onClick}
      onAuxClick={onAuxClick}
      onMouseDown={(e) => e.button === 1 && e.preventDefault()}
      onDragStart={(e) => (e.target as HTMLElement).closest?.("a") && e.preventDefault()}
      dangerouslySetInnerHTML={{ __html: html }}
    />
  );
}
