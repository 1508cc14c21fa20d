// The quick panel's rules that need no React: which rows the listed items become, and what a key
// press does, in its order of precedence.
import type { ItemSummary, NoteAccount } from "../api/types";

// At most this many accounts of one password list are rows.
export const kAccountRowsPerNote = 8;
export const kCopiedMarkMs = 1600;

export type PanelRow =
  | { kind: "account"; key: string; note: ItemSummary; account: NoteAccount; header: { title: string; total: number } | null }
  | { kind: "repo"; key: string; item: ItemSummary }
  | { kind: "file"; key: string; item: ItemSummary }
  | { kind: "item"; key: string; item: ItemSummary };

// The lower-cased search text split at white space.
export function searchTerms(text: string): string[] {
  return text.toLowerCase().split(/\s+/).filter((t) => t !== "");
}

function accountsOf(item: ItemSummary): NoteAccount[] {
  return item.type === "note" && item.note?.format === "password_list" ? item.note.accounts : [];
}

// The accounts of a password list to show for the terms, in their order: the matching ones
// first, then the others when the note itself matches or no account does; else only the
// matching ones.
export function accountOrder(item: ItemSummary, terms: string[]): NoteAccount[] {
  const accounts = accountsOf(item);
  const noteText = [item.title, ...item.tags].join(" ").toLowerCase();
  const accountText = (a: NoteAccount) => [a.title, a.username, a.host].join(" ").toLowerCase();
  const matching = accounts.filter((a) => {
    const text = accountText(a);
    return terms.some((t) => text.includes(t)) && terms.every((t) => text.includes(t) || noteText.includes(t));
  });
  const noteMatches = terms.every((t) => noteText.includes(t));
  if (noteMatches || matching.length === 0) return [...matching, ...accounts.filter((a) => !matching.includes(a))];
  return matching;
}

// The listed items the panel shows: a repository hidden on this device is not among them.
export function panelItems(items: ItemSummary[], hiddenRepos: ReadonlySet<string>): ItemSummary[] {
  return items.filter((i) => i.type !== "git_repo" || !hiddenRepos.has(i.id));
}

function singleRow(item: ItemSummary): PanelRow {
  if (item.type === "git_repo") return { kind: "repo", key: item.id, item };
  if (item.type === "file") return { kind: "file", key: item.id, item };
  return { kind: "item", key: item.id, item };
}

// The rows of the listed items: a password list with accounts becomes up to eight account rows,
// the first carrying the note's header; a repository and a file are rows of their own kind;
// every other item is one row.
export function panelRows(items: ItemSummary[], search: string): PanelRow[] {
  const terms = searchTerms(search);
  const rows: PanelRow[] = [];
  for (const item of items) {
    const accounts = accountsOf(item);
    if (accounts.length === 0) {
      rows.push(singleRow(item));
      continue;
    }
    accountOrder(item, terms)
      .slice(0, kAccountRowsPerNote)
      .forEach((account, i) =>
        rows.push({
          kind: "account",
          key: `${item.id}/${account.id}`,
          note: item,
          account,
          header: i === 0 ? { title: item.title, total: accounts.length } : null,
        }),
      );
  }
  return rows;
}

export type RowKind = "account" | "repo" | "file" | "item" | "quota" | null;

export type PanelAction =
  | { do: "move"; by: 1 | -1 }
  | { do: "copyPassword" }
  | { do: "copyName" }
  | { do: "revealPassword" }
  | { do: "openEditor" }
  | { do: "preview" }
  | { do: "copy" }
  | { do: "openTerminal" }
  | { do: "reveal" }
  | { do: "webApp"; index: number }
  | { do: "tab"; tab: number };

export interface PanelKey {
  code: string;
  ctrl: boolean;
  shift: boolean;
  alt: boolean;
  // Whether text is selected on the page (Ctrl+C then copies it).
  textSelected: boolean;
}

// What a key press does given the selected row's kind, or null when the page keeps it.
export function panelKeyAction(k: PanelKey, selected: RowKind): PanelAction | null {
  if (k.alt) return null;
  const ctrlOnly = k.ctrl && !k.shift;
  const copyKey = k.code === "KeyC" && k.ctrl && !k.textSelected;
  if (!k.ctrl && !k.shift && k.code === "ArrowDown") return { do: "move", by: 1 };
  if (!k.ctrl && !k.shift && k.code === "ArrowUp") return { do: "move", by: -1 };
  if (selected === "account") {
    if (k.code === "Enter" || k.code === "NumpadEnter" || copyKey)
      return k.ctrl && k.shift ? { do: "copyName" } : { do: "copyPassword" };
    if (ctrlOnly && k.code === "KeyR") return { do: "revealPassword" };
  }
  if ((k.code === "Enter" || k.code === "NumpadEnter") && !k.ctrl && !k.shift) {
    if (selected === "repo") return { do: "openEditor" };
    if (selected === "file") return { do: "preview" };
    if (selected === "item") return { do: "copy" };
  }
  if (ctrlOnly && k.code === "KeyT" && selected === "repo") return { do: "openTerminal" };
  if (copyKey && !k.shift && selected === "item") return { do: "copy" };
  if (ctrlOnly && k.code === "KeyR" && selected === "item") return { do: "reveal" };
  const digit = /^Digit([1-9])$/.exec(k.code);
  if (ctrlOnly && digit) {
    const n = Number(digit[1]);
    return n >= 5 ? { do: "webApp", index: n - 5 } : { do: "tab", tab: n };
  }
  return null;
}
