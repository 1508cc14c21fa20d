// Task boxes in a note's Markdown text: the source line of a task item flips between "[ ]"
// and "[x]".

const kTaskLine = /^(\s*(?:[-*+]|\d+[.)])\s+)\[([ xX])\]/;

// The text with the task marker of the given line (counted from 0) flipped; any other line, or
// a line that is no task item, leaves the text as it was.
export function toggleTaskLine(text: string, line: number): string {
  const lines = text.split("\n");
  if (!Number.isInteger(line) || line < 0 || line >= lines.length) return text;
  const m = kTaskLine.exec(lines[line]);
  if (!m) return text;
  const marker = m[2] === " " ? "[x]" : "[ ]";
  lines[line] = m[1] + marker + lines[line].slice(m[0].length);
  return lines.join("\n");
}
