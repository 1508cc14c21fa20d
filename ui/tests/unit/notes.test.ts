import { describe, expect, it } from "vitest";
import { accountName, accountsOf, filterAccounts, historyLabel, passwordAge, urlHost, type Account } from "../../src/lib/notes/accounts";
import { countedRows, emptyRow } from "../../src/lib/notes/convertRows";
import { offeredEditorModes, readEditorMode, shownEditorMode, writeEditorMode } from "../../src/lib/notes/editorMode";
import { linkAction } from "../../src/lib/notes/links";
import { renderMarkdown } from "../../src/lib/notes/markdown";
import {
  applyEdit, insertBlock, insertLink, pastedLink, toggleInline, toggleLines, type BlockKind, type InlineKind,
  type LineKind, type Range,
} from "../../src/lib/notes/markdownEdits";
import {
  formatLocked, kNewNoteForm, noteBodyToSave, noteEditorTitle, noteFormDirty, noteFormOf, showsAccountInfo,
} from "../../src/lib/notes/noteForm";
import { toggleTaskLine } from "../../src/lib/notes/taskLines";

describe("toggleTaskLine", () => {
  it.each([
    ["open box ticks", "- [ ] a\n- [ ] b", 1, "- [ ] a\n- [x] b"],
    ["ticked box opens", "- [x] a", 0, "- [ ] a"],
    ["capital X opens", "* [X] a", 0, "* [ ] a"],
    ["indented plus", "  + [ ] deep", 0, "  + [x] deep"],
    ["numbered with dot", "3. [ ] n", 0, "3. [x] n"],
    ["numbered with parenthesis", "3) [x] n", 0, "3) [ ] n"],
    ["marker at the end", "- [ ]", 0, "- [x]"],
    ["no task", "- plain", 0, "- plain"],
    ["box without bullet", "[ ] a", 0, "[ ] a"],
    ["no space after bullet", "-[ ] a", 0, "-[ ] a"],
    ["line past the end", "- [ ] a", 3, "- [ ] a"],
    ["negative line", "- [ ] a", -1, "- [ ] a"],
    ["only the given line", "- [ ] a\n- [ ] a", 0, "- [x] a\n- [ ] a"],
  ])("%s", (_n, text, line, want) => {
    expect(toggleTaskLine(text, line)).toBe(want);
  });
});

describe("link clicks", () => {
  it.each([
    ["https://example.com", "open"],
    ["  HTTP://Example.com ", "open"],
    ["MailTo:a@b.example", "open"],
    ["javascript:alert(1)", "refuse"],
    [" JavaScript:alert(1)", "refuse"],
    ["file:///etc/passwd", "refuse"],
    ["data:text/html,x", "refuse"],
    ["vbscript:x", "refuse"],
    ["tel:+123", "refuse"],
    ["relative/page", "refuse"],
    ["#section", "ignore"],
    ["", "ignore"],
    ["   ", "ignore"],
  ])("%s → %s", (address, want) => {
    expect(linkAction(address)).toBe(want);
  });
});

// The rendered HTML parsed just enough to read the attributes of its elements.
function elements(html: string, tag: string): Record<string, string>[] {
  const found: Record<string, string>[] = [];
  for (const m of html.matchAll(new RegExp(`<${tag}\\b([^>]*)>`, "g"))) {
    const attrs: Record<string, string> = {};
    for (const a of m[1].matchAll(/([\w-]+)(?:="([^"]*)")?/g)) attrs[a[1]] = a[2] ?? "";
    found.push(attrs);
  }
  return found;
}

describe("markdown rendering", () => {
  it("turns task markers into boxes carrying their source line", () => {
    const html = renderMarkdown("intro\n\n- [ ] one\n- [x] two\n- [X]\n- [y] not\n\n1. [ ] num");
    const boxes = elements(html, "input");
    expect(boxes.map((b) => [b.class, b["data-line"], "checked" in b])).toEqual([
      ["md-task", "2", false],
      ["md-task", "3", true],
      ["md-task", "4", true],
      ["md-task", "7", false],
    ]);
    // Each box is named by its item's text, or as a task when the item has none.
    expect(boxes.map((b) => b["aria-label"])).toEqual(["one", "two", "任务", "num"]);
    const marked = elements(renderMarkdown('- [ ] **buy** `milk` & "eggs"\n  soon'), "input");
    expect(marked.map((b) => b["aria-label"])).toEqual(["buy milk &amp; &quot;eggs&quot; soon"]);
    expect(elements(html, "li").filter((li) => li.class === "md-task-item")).toHaveLength(4);
    expect(html).toContain("[y] not");
    expect(html).not.toContain("[ ] one");
  });

  it.each([
    ["web link keeps its href", "[a](https://x.example/p)", { href: "https://x.example/p", "data-href": "https://x.example/p", title: "https://x.example/p" }],
    ["a given title stays", '[a](https://x.example "T")', { href: "https://x.example", "data-href": "https://x.example", title: "T" }],
    ["script link loses its href", "[a](javascript:alert(1))", { "data-href": "javascript:alert(1)", title: "javascript:alert(1)" }],
    ["file link loses its href", "[a](file:///etc/passwd)", { "data-href": "file:///etc/passwd", title: "file:///etc/passwd" }],
    ["anchor", "[a](#top)", { "data-href": "#top", title: "#top" }],
    ["bare address", "see https://bare.example", { href: "https://bare.example", "data-href": "https://bare.example", title: "https://bare.example" }],
  ])("%s", (_n, source, want) => {
    const [link] = elements(renderMarkdown(source), "a");
    expect(link).toEqual(want);
  });

  it.each([
    ["alternative text", "![logo <b>](https://x.example/i.png)", "图片：logo &lt;b&gt;", true],
    ["empty alternative text shows the address", "![](file:///etc/p)", "图片：file:///etc/p", false],
  ])("shows an image as a link: %s", (_n, source, text, followable) => {
    const html = renderMarkdown(source);
    expect(html).not.toContain("<img");
    const [link] = elements(html, "a");
    expect(link.class).toBe("md-img");
    expect("href" in link).toBe(followable);
    expect(html).toContain(`>${text}</a>`);
  });

  it("renders no raw HTML, keeps single line breaks and leaves quotes alone", () => {
    const html = renderMarkdown('<script>x</script>\na "b" -- (c)');
    expect(html).not.toContain("<script>");
    expect(html).toContain("&lt;script&gt;");
    expect(html).toContain("<br");
    expect(html).toContain("&quot;b&quot; -- (c)");
  });
});

const acc = (extra: Partial<Account>): Account => ({ id: "1", title: "", username: "", url: "", notes: "", ...extra });

describe("accounts", () => {
  it.each([
    ["scheme and path", "https://GitHub.com/login", "github.com"],
    ["user, upper case and port", " http://Admin:pw@Router.LAN:8080/x ", "router.lan"],
    ["no scheme", "example.com/a?b", "example.com"],
    ["mailto", "MAILTO:bob@Mail.Example", "mail.example"],
    ["query before path", "https://a.example?x=/y", "a.example"],
    ["fragment", "https://a.example#frag", "a.example"],
    ["bracketed IPv6", "http://[FE80::1]:8080/", "fe80::1"],
    ["plain IPv4", "192.168.1.1", "192.168.1.1"],
    ["white space", "my router", ""],
    ["empty", "", ""],
  ])("urlHost: %s", (_n, url, want) => {
    expect(urlHost(url)).toBe(want);
  });

  it.each([
    ["title", acc({ title: " GitHub ", url: "https://x.example" }), "GitHub"],
    ["host when untitled", acc({ url: "https://user@Shop.Example:443/" }), "shop.example"],
    ["unnamed", acc({ url: "bad host" }), "未命名"],
  ])("name: %s", (_n, account, want) => {
    expect(accountName(account)).toBe(want);
  });

  const list = [
    acc({ id: "a", title: "GitHub", username: "alice", url: "https://github.com" }),
    acc({ id: "b", title: "Mail", username: "bob", notes: "Backup codes in the drawer" }),
    acc({ id: "c", title: "Router", url: "http://192.168.1.1" }),
  ];
  it.each([
    ["empty filter", "  ", ["a", "b", "c"]],
    ["by title, any case", "git", ["a"]],
    ["by notes", "DRAWER", ["b"]],
    ["every term", "alice github", ["a"]],
    ["terms across fields", "bob backup", ["b"]],
    ["a term that misses", "alice router", []],
    ["by address", "192.168", ["c"]],
  ])("filter: %s", (_n, filter, want) => {
    expect(filterAccounts(list, filter).map((a) => a.id)).toEqual(want);
  });

  const now = Date.UTC(2026, 5, 1, 12);
  const daysAgo = (d: number) => now - d * 86_400_000;
  it.each([
    ["just now", daysAgo(0), "密码今天更新", false],
    ["almost a day", now - 86_399_999, "密码今天更新", false],
    ["one day", daysAgo(1), "密码 1 天前更新", false],
    ["29 days", daysAgo(29), "密码 29 天前更新", false],
    ["30 days", daysAgo(30), "密码 1 个月前更新", false],
    ["179 days", daysAgo(179), "密码 5 个月前更新", false],
    ["180 days is stale", daysAgo(180), "密码 6 个月前更新", true],
    ["364 days", daysAgo(364), "密码 12 个月前更新", true],
    ["365 days", daysAgo(365), "密码 1 年多没换", true],
    ["two years", daysAgo(800), "密码 2 年多没换", true],
  ])("password age: %s", (_n, changedAt, text, stale) => {
    expect(passwordAge(changedAt, now)).toEqual({ text, stale });
  });

  it("has no age without a time of change", () => {
    expect(passwordAge(null, now)).toBeNull();
    expect(passwordAge(undefined, now)).toBeNull();
  });

  it.each([
    ["today", 0, /^今天换下 · /],
    ["days ago", 3, /^3 天前换下 · /],
    ["29 days", 29, /^29 天前换下 · /],
    ["a month on, the date alone", 30, /^\d{4}\/\d{1,2}\/\d{1,2} 换下$/],
  ])("old password label: %s", (_n, days, pattern) => {
    const label = historyLabel(daysAgo(days), now);
    expect(label.text).toMatch(pattern);
    expect(label.text).toContain(new Date(daysAgo(days)).toLocaleDateString("zh-CN"));
    expect(label.tooltip).toBe(new Date(daysAgo(days)).toLocaleString("zh-CN"));
  });

  it("reads the accounts of stored data and skips malformed ones", () => {
    const data = {
      entries: [
        { id: "a", title: "T", username: 5, url: "u", password_changed_at: 7 },
        { title: "no id" },
        null,
        { id: "b" },
      ],
    };
    expect(accountsOf(data)).toEqual([
      { id: "a", title: "T", username: "", url: "u", notes: "", password_changed_at: 7 },
      { id: "b", title: "", username: "", url: "", notes: "", password_changed_at: null },
    ]);
    expect(accountsOf({ entries: "x" })).toEqual([]);
    expect(accountsOf(undefined)).toEqual([]);
  });
});

describe("conversion rows", () => {
  it.each([
    ["name only", { title: " x " }, true],
    ["username only", { username: "u" }, true],
    ["password only, even blank", { password: " " }, true],
    ["address and notes only", { url: "https://a", notes: "n" }, false],
    ["blank name and username", { title: "  ", username: "\t" }, false],
  ])("%s", (_n, row, counts) => {
    expect(countedRows([{ ...emptyRow(), ...row }]).length).toBe(counts ? 1 : 0);
  });
});

describe("editor mode", () => {
  const storage = (value: string | null) => ({ getItem: () => value });
  it.each([
    ["edit", "edit"],
    ["preview", "preview"],
    ["split", "split"],
    ["nothing stored", null],
    ["unknown value", "wide"],
  ])("reads %s", (_n, stored) => {
    const want = stored === "edit" || stored === "preview" ? stored : "split";
    expect(readEditorMode(storage(stored))).toBe(want);
  });

  it("falls back to split when the storage cannot be read or written", () => {
    const broken = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("denied");
      },
    };
    expect(readEditorMode(broken)).toBe("split");
    expect(readEditorMode(null)).toBe("split");
    expect(() => writeEditorMode(broken, "edit")).not.toThrow();
  });

  it("writes the key the editor reads", () => {
    const stored = new Map<string, string>();
    writeEditorMode({ setItem: (k, v) => stored.set(k, v) }, "preview");
    expect([...stored]).toEqual([["qm.note-editor-mode", "preview"]]);
  });

  it.each([
    ["split", false, "split"],
    ["split", true, "edit"],
    ["preview", true, "preview"],
    ["edit", false, "edit"],
  ] as const)("%s shows as %s when narrow is %s", (mode, narrow, want) => {
    expect(shownEditorMode(mode, narrow)).toBe(want);
  });

  it("offers split only when wide", () => {
    expect(offeredEditorModes(false)).toEqual(["edit", "split", "preview"]);
    expect(offeredEditorModes(true)).toEqual(["edit", "preview"]);
  });
});

// A text with the selection written into it: "«" and "»" mark a selection, "|" a cursor.
function parse(marked: string): { text: string; ranges: Range[] } {
  let text = "";
  const ranges: Range[] = [];
  let open = -1;
  for (const ch of marked) {
    if (ch === "«") open = text.length;
    else if (ch === "»") {
      ranges.push({ from: open, to: text.length });
      open = -1;
    } else if (ch === "|") ranges.push({ from: text.length, to: text.length });
    else text += ch;
  }
  return { text, ranges };
}

function show(text: string, ranges: Range[] | undefined): string {
  if (!ranges) return text;
  let out = text;
  for (const r of [...ranges].sort((a, b) => b.from - a.from))
    out = r.from === r.to ? out.slice(0, r.from) + "|" + out.slice(r.from) : out.slice(0, r.from) + "«" + out.slice(r.from, r.to) + "»" + out.slice(r.to);
  return out;
}

describe("editor inline markers", () => {
  it.each<[string, InlineKind, string, string]>([
    ["wraps a selection", "bold", "a «word» b", "a **«word»** b"],
    ["empty selection gets the placeholder", "bold", "a | b", "a **«文字»** b"],
    ["code placeholder", "code", "|", "`«代码»`"],
    ["markers outside are removed", "bold", "a **«word»** b", "a «word» b"],
    ["selected markers are unwrapped", "strike", "a «~~gone~~» b", "a «gone» b"],
    ["markers alone are wrapped, not unwrapped", "bold", "«****»", "**«****»**"],
    ["italic", "italic", "«x»", "*«x»*"],
    ["each selection on its own", "bold", "«a» and «b»", "**«a»** and **«b»**"],
    ["mixed selections keep their places", "code", "`«a»` and «b»", "«a» and `«b»`"],
  ])("%s", (_n, kind, before, after) => {
    const { text, ranges } = parse(before);
    const edit = toggleInline(text, ranges, kind);
    expect(show(applyEdit(text, edit), edit.selection)).toBe(after);
  });
});

describe("editor line formats", () => {
  it.each<[string, LineKind, string, string]>([
    ["heading on a plain line", "h1", "ti|tle", "# title"],
    ["heading replaces another level", "h2", "### ti|tle", "## title"],
    ["same heading is removed", "h3", "### ti|tle", "title"],
    ["bullets on touched lines", "bullet", "«a\nb»\nc", "- a\n- b\nc"],
    ["bullet replaces a number", "bullet", "1. |a", "- a"],
    ["bullets removed when all carry them", "bullet", "- «a\n- b»", "a\nb"],
    ["numbers count the lines", "number", "«a\n- b\n* c»", "1. a\n2. b\n3. c"],
    ["numbers not all right are set", "number", "«1. a\n2) b»", "1. a\n2. b"],
    ["numbers exactly right are removed", "number", "«1. a\n2. b»", "a\nb"],
    ["task replaces a bullet, indentation kept", "task", "  - |a", "  - [ ] a"],
    ["task removed", "task", "- [ ] |a", "a"],
    ["ticked task becomes open task", "task", "- [x] |a", "- [ ] a"],
    ["quote added where missing", "quote", "«> a\nb»", "> a\n> b"],
    ["quote removed when everywhere", "quote", "«> a\n  >b»", "a\n  b"],
    ["each line once for two selections on it", "bullet", "«a» «b»", "- a b"],
  ])("%s", (_n, kind, before, after) => {
    const { text, ranges } = parse(before);
    expect(applyEdit(text, toggleLines(text, ranges, kind))).toBe(after);
  });
});

describe("editor blocks", () => {
  it.each<[string, BlockKind, string, string]>([
    ["rule on an empty document", "rule", "|", "---|"],
    ["rule after a text line", "rule", "te|xt", "text\n\n---|"],
    ["rule on a blank line under text", "rule", "text\n|", "text\n\n---|"],
    ["rule with text below", "rule", "|\nbelow", "---|\n\nbelow"],
    ["rule between text lines", "rule", "a|\nb", "a\n\n---|\n\nb"],
    ["code block selects its placeholder", "code", "|", "```\n«代码»\n```"],
    ["code block fences the selected lines", "code", "x\n«a\nb»\ny", "x\n```\na\nb\n```\ny"],
    ["table selects its first heading", "table", "|", "| «列 1» | 列 2 | 列 3 |\n| --- | --- | --- |\n|  |  |  |"],
  ])("%s", (_n, kind, before, after) => {
    const { text, ranges } = parse(before);
    const edit = insertBlock(text, ranges[0], kind);
    expect(show(applyEdit(text, edit), edit.selection)).toBe(after);
  });
});

describe("editor links", () => {
  it.each([
    ["selected address", "see «https://a.example/x»", "see [«链接文字»](https://a.example/x)"],
    ["selected mail address", "«mailto:a@b.example»", "[«链接文字»](mailto:a@b.example)"],
    ["selected text", "see «docs»", "see [docs](«https://»)"],
    ["empty selection", "|", "[链接文字](«https://»)"],
    ["address with spaces is text", "«https://a b»", "[https://a b](«https://»)"],
  ])("%s", (_n, before, after) => {
    const { text, ranges } = parse(before);
    const edit = insertLink(text, ranges);
    expect(show(applyEdit(text, edit), edit.selection)).toBe(after);
  });

  it.each([
    ["web address", "docs", " https://a.example ", "[docs](https://a.example)"],
    ["xmpp", "chat", "xmpp:me@x.example", "[chat](xmpp:me@x.example)"],
    ["www gets https", "site", "www.example.com", "[site](https://www.example.com)"],
    ["capital scheme", "a", "HTTPS://A.example", "[a](HTTPS://A.example)"],
    ["no selection", "", "https://a.example", null],
    ["not an address", "a", "just text", null],
    ["script address", "a", "javascript:alert(1)", null],
    ["address with spaces", "a", "https://a b", null],
  ])("paste: %s", (_n, selected, pasted, want) => {
    expect(pastedLink(selected, pasted)).toBe(want);
  });
});

describe("note form", () => {
  it("reads a stored note", () => {
    expect(noteFormOf({ title: "T", format: "markdown", tags: ["a", 3, "b"] }, "text")).toEqual({
      title: "T",
      format: "markdown",
      tags: "a,b",
      body: "text",
    });
    expect(noteFormOf({ title: 5, format: "rich" }, "")).toEqual(kNewNoteForm);
  });

  it("is dirty when any field differs", () => {
    for (const key of ["title", "tags", "body"] as const)
      expect(noteFormDirty({ ...kNewNoteForm, [key]: "x" }, kNewNoteForm)).toBe(true);
    expect(noteFormDirty({ ...kNewNoteForm, format: "markdown" }, kNewNoteForm)).toBe(true);
    expect(noteFormDirty({ ...kNewNoteForm }, kNewNoteForm)).toBe(false);
  });

  it.each([
    [true, " T ", "plain", "编辑 · T"],
    [true, "  ", "plain", "编辑 · 未命名"],
    [false, "", "password_list", "新建密码清单"],
    [false, "", "markdown", "新建笔记"],
  ] as const)("title when editing is %s", (editing, saved, format, want) => {
    expect(noteEditorTitle(editing, saved, format)).toBe(want);
  });

  it.each([
    ["plain", 0, "", false],
    ["password_list", 0, "", true],
    ["password_list", 0, "rows", false],
    ["password_list", 2, "rows", true],
  ] as const)("info box for %s with %i accounts and text %j", (format, accounts, body, want) => {
    expect(showsAccountInfo({ ...kNewNoteForm, format, body }, accounts)).toBe(want);
  });

  it("locks the format of an edited list that has accounts", () => {
    expect(formatLocked(true, "password_list", 1)).toBe(true);
    expect(formatLocked(true, "password_list", 0)).toBe(false);
    expect(formatLocked(false, "password_list", 1)).toBe(false);
    expect(formatLocked(true, "plain", 1)).toBe(false);
  });

  const stored = { title: "old", format: "password_list", entries: [{ id: "e" }], tags: ["x"], extra: 1 };
  it.each([
    [
      "edit keeps other members and sets the text",
      stored,
      { title: " new ", format: "password_list", tags: "a，b, ,a", body: "rows" },
      { editing: true, infoShown: false },
      { title: "new", format: "password_list", entries: [{ id: "e" }], tags: ["a", "b"], extra: 1, body: "rows" },
    ],
    [
      "edit with blank text removes it and drops empty tags",
      stored,
      { title: "t", format: "plain", tags: "", body: "  \n" },
      { editing: true, infoShown: false },
      { title: "t", format: "plain", entries: [{ id: "e" }], extra: 1, body: null },
    ],
    [
      "info box without text leaves the stored text alone",
      stored,
      { title: "t", format: "password_list", tags: "x", body: "" },
      { editing: true, infoShown: true },
      { title: "t", format: "password_list", entries: [{ id: "e" }], tags: ["x"], extra: 1 },
    ],
    [
      "new note without text has no body",
      {},
      { title: "t", format: "password_list", tags: "", body: "" },
      { editing: false, infoShown: true },
      { title: "t", format: "password_list" },
    ],
    [
      "new note with blank text has no body",
      {},
      { title: "t", format: "plain", tags: "", body: " " },
      { editing: false, infoShown: false },
      { title: "t", format: "plain" },
    ],
  ] as const)("%s", (_n, data, form, options, want) => {
    expect(noteBodyToSave({ ...data }, { ...form }, options)).toEqual(want);
  });
});
