// Release notes as the about page shows them: bullet items ("- " or "* ", continued by indented
// lines), headings (three or more "#" and a space), paragraphs of joined lines ended by an empty
// line; inside them `code`, **bold**, and links shown as their text only.

export type NoteBlock =
  | { kind: "heading"; text: string }
  | { kind: "paragraph"; text: string }
  | { kind: "list"; items: string[] };

export type NoteSpan = { kind: "text" | "code" | "bold"; text: string };

export function noteBlocks(notes: string): NoteBlock[] {
  const blocks: NoteBlock[] = [];
  let paragraph: string[] = [];
  let list: string[] | null = null;
  const endParagraph = () => {
    if (paragraph.length > 0) blocks.push({ kind: "paragraph", text: paragraph.join(" ") });
    paragraph = [];
  };
  const endList = () => {
    if (list) blocks.push({ kind: "list", items: list });
    list = null;
  };
  for (const line of notes.split(/\r?\n/)) {
    const bullet = /^[-*] (.*)$/.exec(line);
    const heading = /^#{3,} (.*)$/.exec(line);
    if (bullet) {
      endParagraph();
      list = list ?? [];
      list.push(bullet[1].trim());
    } else if (list && /^\s+\S/.test(line)) {
      list[list.length - 1] += " " + line.trim();
    } else if (heading) {
      endParagraph();
      endList();
      blocks.push({ kind: "heading", text: heading[1].trim() });
    } else if (line.trim() === "") {
      endParagraph();
      endList();
    } else {
      endList();
      paragraph.push(line.trim());
    }
  }
  endParagraph();
  endList();
  return blocks;
}

export function noteSpans(text: string): NoteSpan[] {
  const spans: NoteSpan[] = [];
  const pattern = /`([^`]+)`|\*\*([^*]+)\*\*|\[([^\]]*)\]\([^)]*\)/g;
  let at = 0;
  for (let m = pattern.exec(text); m; m = pattern.exec(text)) {
    if (m.index > at) spans.push({ kind: "text", text: text.slice(at, m.index) });
    if (m[1] !== undefined) spans.push({ kind: "code", text: m[1] });
    else if (m[2] !== undefined) spans.push({ kind: "bold", text: m[2] });
    else spans.push({ kind: "text", text: m[3] });
    at = m.index + m[0].length;
  }
  if (at < text.length) spans.push({ kind: "text", text: text.slice(at) });
  return spans;
}

// "2026 年 12 月 1 日" of a year-month-day date; the text itself when it is not one.
export function releaseDate(date: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  return m ? `${m[1]} 年 ${Number(m[2])} 月 ${Number(m[3])} 日` : date;
}
