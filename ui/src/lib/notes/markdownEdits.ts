// The Markdown editor's toolbar actions as pure edits of a text and its selections: inline
// markers, line formats, inserted blocks and links. Changes are in the coordinates of the text
// before the edit; selections, when given, in those of the text after it.

export interface Range {
  from: number;
  to: number;
}

export interface Change {
  from: number;
  to: number;
  insert: string;
}

export interface Edit {
  changes: Change[];
  selection?: Range[];
}

export type InlineKind = "bold" | "italic" | "strike" | "code";

const kInline: Record<InlineKind, { marker: string; sample: string }> = {
  bold: { marker: "**", sample: "文字" },
  italic: { marker: "*", sample: "文字" },
  strike: { marker: "~~", sample: "文字" },
  code: { marker: "`", sample: "代码" },
};

// Applies the edit's changes to the text (for tests and previews of an edit).
export function applyEdit(text: string, edit: Edit): string {
  const sorted = [...edit.changes].sort((a, b) => b.from - a.from);
  let out = text;
  for (const c of sorted) out = out.slice(0, c.from) + c.insert + out.slice(c.to);
  return out;
}

function sortedRanges(ranges: Range[]): Range[] {
  return [...ranges]
    .map((r) => ({ from: Math.min(r.from, r.to), to: Math.max(r.from, r.to) }))
    .sort((a, b) => a.from - b.from);
}

// Per selection: markers just outside are removed; a selection that itself starts and ends with
// the markers is unwrapped; anything else is wrapped, an empty selection getting a sample word,
// and the inner text is selected.
export function toggleInline(text: string, ranges: Range[], kind: InlineKind): Edit {
  const { marker, sample } = kInline[kind];
  const m = marker.length;
  const changes: Change[] = [];
  const selection: Range[] = [];
  let shift = 0;
  for (const { from, to } of sortedRanges(ranges)) {
    const selected = text.slice(from, to);
    if (from >= m && text.slice(from - m, from) === marker && text.slice(to, to + m) === marker) {
      changes.push({ from: from - m, to: from, insert: "" }, { from: to, to: to + m, insert: "" });
      selection.push({ from: from - m + shift, to: to - m + shift });
      shift -= 2 * m;
    } else if (selected.length > 2 * m && selected.startsWith(marker) && selected.endsWith(marker)) {
      const inner = selected.slice(m, selected.length - m);
      changes.push({ from, to, insert: inner });
      selection.push({ from: from + shift, to: from + shift + inner.length });
      shift -= 2 * m;
    } else {
      const inner = selected === "" ? sample : selected;
      changes.push({ from, to, insert: marker + inner + marker });
      selection.push({ from: from + shift + m, to: from + shift + m + inner.length });
      shift += inner.length - selected.length + 2 * m;
    }
  }
  return { changes, selection };
}

interface Line {
  from: number;
  text: string;
}

function linesOf(text: string): Line[] {
  const lines: Line[] = [];
  let from = 0;
  for (const t of text.split("\n")) {
    lines.push({ from, text: t });
    from += t.length + 1;
  }
  return lines;
}

function lineIndexAt(lines: Line[], pos: number): number {
  let i = 0;
  while (i + 1 < lines.length && lines[i + 1].from <= pos) i++;
  return i;
}

// The distinct lines touched by the selections, in order.
function touchedLines(lines: Line[], ranges: Range[]): number[] {
  const set = new Set<number>();
  for (const { from, to } of sortedRanges(ranges)) {
    for (let i = lineIndexAt(lines, from); i <= lineIndexAt(lines, to); i++) set.add(i);
  }
  return [...set].sort((a, b) => a - b);
}

export type LineKind = "quote" | "h1" | "h2" | "h3" | "bullet" | "number" | "task";

const kLineMarker = /^(\s*)(#{1,6} |[-*+] \[[ xX]\] |[-*+] |\d+[.)] )?/;

function requestedMarker(kind: Exclude<LineKind, "quote">, k: number): string {
  switch (kind) {
    case "h1":
      return "# ";
    case "h2":
      return "## ";
    case "h3":
      return "### ";
    case "bullet":
      return "- ";
    case "number":
      return `${k}. `;
    case "task":
      return "- [ ] ";
  }
}

// Changes the touched lines together: a quote is added to the lines that lack it or removed
// from all; other formats replace each line's marker, or remove it when every line already
// carries exactly the requested one.
export function toggleLines(text: string, ranges: Range[], kind: LineKind): Edit {
  const lines = linesOf(text);
  const touched = touchedLines(lines, ranges);
  const changes: Change[] = [];
  if (kind === "quote") {
    const quoted = touched.every((i) => /^\s*>/.test(lines[i].text));
    for (const i of touched) {
      const line = lines[i];
      if (quoted) {
        const m = /^(\s*)> ?/.exec(line.text)!;
        changes.push({ from: line.from + m[1].length, to: line.from + m[0].length, insert: "" });
      } else if (!/^\s*>/.test(line.text)) {
        changes.push({ from: line.from, to: line.from, insert: "> " });
      }
    }
    return { changes };
  }
  const parsed = touched.map((i, k) => {
    const m = kLineMarker.exec(lines[i].text)!;
    return { line: lines[i], indent: m[1].length, marker: m[2] ?? "", wanted: requestedMarker(kind, k + 1) };
  });
  const all = parsed.every((p) => p.marker === p.wanted);
  for (const p of parsed) {
    const from = p.line.from + p.indent;
    changes.push({ from, to: from + p.marker.length, insert: all ? "" : p.wanted });
  }
  return { changes };
}

export type BlockKind = "code" | "table" | "rule";

const kTable = ["| 列 1 | 列 2 | 列 3 |", "| --- | --- | --- |", "|  |  |  |"].join("\n");
const kFence = "```";

const blank = (t: string) => t.trim() === "";

// Puts a block at the cursor's line: in place of a blank line, else after it; an empty line
// parts it from text above and below. A code block around a selection fences its lines instead.
export function insertBlock(text: string, range: Range, kind: BlockKind): Edit {
  const lines = linesOf(text);
  const { from, to } = sortedRanges([range])[0];
  if (kind === "code" && from !== to) {
    const first = lines[lineIndexAt(lines, from)];
    const last = lines[lineIndexAt(lines, to)];
    const end = last.from + last.text.length;
    return {
      changes: [
        { from: first.from, to: first.from, insert: kFence + "\n" },
        { from: end, to: end, insert: "\n" + kFence },
      ],
    };
  }
  const index = lineIndexAt(lines, from);
  const line = lines[index];
  const above = index > 0 ? lines[index - 1] : null;
  const below = index + 1 < lines.length ? lines[index + 1] : null;
  const block = kind === "code" ? `${kFence}\n代码\n${kFence}` : kind === "table" ? kTable : "---";
  const empty = blank(line.text);
  const before = empty ? (above && !blank(above.text) ? "\n" : "") : "\n\n";
  const after = below && !blank(below.text) ? "\n" : "";
  const start = empty ? line.from : line.from + line.text.length;
  const end = line.from + line.text.length;
  const at = start + before.length;
  let selection: Range;
  if (kind === "code") selection = { from: at + kFence.length + 1, to: at + kFence.length + 1 + "代码".length };
  else if (kind === "table") selection = { from: at + 2, to: at + 2 + "列 1".length };
  else selection = { from: at + 3, to: at + 3 };
  return { changes: [{ from: start, to: end, insert: before + block + after }], selection: [selection] };
}

const kLinkAddress = /^(https?:\/\/|mailto:)\S+$/i;

// Per selection: an address becomes the target of a link with a text to fill in; other text
// becomes the text of a link whose address is to be filled in.
export function insertLink(text: string, ranges: Range[]): Edit {
  const changes: Change[] = [];
  const selection: Range[] = [];
  let shift = 0;
  for (const { from, to } of sortedRanges(ranges)) {
    const selected = text.slice(from, to);
    let insert;
    let sel: Range;
    if (kLinkAddress.test(selected)) {
      insert = `[链接文字](${selected})`;
      sel = { from: from + shift + 1, to: from + shift + 1 + "链接文字".length };
    } else {
      const label = selected === "" ? "链接文字" : selected;
      insert = `[${label}](https://)`;
      const at = from + shift + label.length + 3;
      sel = { from: at, to: at + "https://".length };
    }
    changes.push({ from, to, insert });
    selection.push(sel);
    shift += insert.length - selected.length;
  }
  return { changes, selection };
}

// The link made by pasting an address over selected text, or null when the pasted text is no
// address; "www." addresses get "https://" in front.
export function pastedLink(selected: string, pasted: string): string | null {
  const address = pasted.trim();
  if (selected === "" || address === "" || /\s/.test(address)) return null;
  if (/^(https?:\/\/|mailto:|xmpp:)/i.test(address)) return `[${selected}](${address})`;
  if (/^www\./i.test(address)) return `[${selected}](https://${address})`;
  return null;
}
