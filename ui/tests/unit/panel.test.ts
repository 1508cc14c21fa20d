import { describe, expect, it } from "vitest";
import type { ItemSummary, NoteAccount } from "../../src/api/types";
import { mainFieldOf } from "../../src/lib/itemFilters";
import { accountOrder, panelItems, panelKeyAction, panelRows, type RowKind } from "../../src/lib/panel";

const account = (id: string, title: string, username = "", host = ""): NoteAccount => ({ id, title, username, host });

function note(title: string, accounts: NoteAccount[], tags: string[] = []): ItemSummary {
  return {
    id: `n-${title}`,
    type: "note",
    title,
    subtitle: "",
    provider: null,
    expires_at: null,
    tags,
    group_id: null,
    note: { format: "password_list", accounts },
    updated_at: 0,
    deleted: false,
  } as ItemSummary;
}

const routers = note("家里路由器", [
  account("a1", "Admin", "admin", "192.168.1.1"),
  account("a2", "Guest wifi", "guest", "wifi.home"),
  account("a3", "NAS", "root", "nas.local"),
], ["wifi"]);

describe("accountOrder", () => {
  const ids = (search: string) => accountOrder(routers, search.toLowerCase().split(/\s+/).filter(Boolean)).map((a) => a.id);
  it.each([
    ["blank text lists every account in its order", "", ["a1", "a2", "a3"]],
    ["a word of the note that an account also has lists all, that account first", "wifi", ["a2", "a1", "a3"]],
    ["the title alone lists every account in its order", "路由器", ["a1", "a2", "a3"]],
    ["a word of one account alone lists only it", "guest", ["a2"]],
    ["a term in the account and one in the note pick that account", "root 路由器", ["a3"]],
    ["a word no account has, but the note does, lists all", "家里", ["a1", "a2", "a3"]],
    ["no account with every term lists them all", "guest nas", ["a1", "a2", "a3"]],
    ["hosts and user names are searched", "192.168", ["a1"]],
  ])("%s", (_name, search, expected) => {
    expect(ids(search)).toEqual(expected);
  });
});

describe("panelRows", () => {
  it("cuts a long list at eight rows and heads it with the note and its total", () => {
    const many = note("servers", Array.from({ length: 20 }, (_, i) => account(`s${i}`, `host ${i}`)));
    const rows = panelRows([many], "");
    expect(rows).toHaveLength(8);
    expect(rows.map((r) => (r.kind === "account" ? r.header : "item"))).toEqual([{ title: "servers", total: 20 }, ...Array(7).fill(null)]);
  });
  it("keeps other items and lists without accounts as one row each", () => {
    const key = { ...routers, id: "k", type: "api_key", title: "openai", note: undefined } as ItemSummary;
    const empty = note("empty list", []);
    expect(panelRows([key, empty], "").map((r) => `${r.kind}:${r.key}`)).toEqual(["item:k", "item:n-empty list"]);
  });
  it("makes repositories and files rows of their own kind", () => {
    const of = (id: string, type: string) => ({ ...routers, id, type, note: undefined }) as ItemSummary;
    const rows = panelRows([of("r", "git_repo"), of("f", "file"), of("s", "ssh_key")], "x");
    expect(rows.map((r) => `${r.kind}:${r.key}`)).toEqual(["repo:r", "file:f", "item:s"]);
  });
});

describe("panelItems", () => {
  it("leaves out only the repositories hidden on this device", () => {
    const of = (id: string, type: string) => ({ ...routers, id, type, note: undefined }) as ItemSummary;
    const items = [of("shown", "git_repo"), of("hidden", "git_repo"), of("hidden-key", "api_key")];
    expect(panelItems(items, new Set(["hidden", "hidden-key"])).map((i) => i.id)).toEqual(["shown", "hidden-key"]);
  });
});

describe("mainFieldOf", () => {
  it.each([
    ["api_key", undefined, "key"],
    ["note", { format: "plain", accounts: [] }, "body"],
    ["note", { format: "password_list", accounts: [] }, null],
    ["ssh_key", undefined, "public_key"],
    ["gpg_key", undefined, "private_key"],
    ["git_repo", undefined, null],
  ])("%s %j", (type, noteInfo, expected) => {
    expect(mainFieldOf({ type, note: noteInfo } as Pick<ItemSummary, "type" | "note">)).toBe(expected);
  });
});

describe("panelKeyAction", () => {
  const key = (code: string, mods: { ctrl?: boolean; shift?: boolean; alt?: boolean; selected?: boolean } = {}) => ({
    code,
    ctrl: mods.ctrl ?? false,
    shift: mods.shift ?? false,
    alt: mods.alt ?? false,
    textSelected: mods.selected ?? false,
  });
  it.each<[string, ReturnType<typeof key>, RowKind, unknown]>([
    ["arrows move on any row", key("ArrowDown"), "account", { do: "move", by: 1 }],
    ["arrows move without rows", key("ArrowUp"), null, { do: "move", by: -1 }],
    ["Enter on an account copies the password", key("Enter"), "account", { do: "copyPassword" }],
    ["Ctrl+C on an account copies the password", key("KeyC", { ctrl: true }), "account", { do: "copyPassword" }],
    ["Ctrl+Shift+C copies the account name", key("KeyC", { ctrl: true, shift: true }), "account", { do: "copyName" }],
    ["Ctrl+Shift+Enter copies the account name", key("Enter", { ctrl: true, shift: true }), "account", { do: "copyName" }],
    ["Ctrl+C with selected text is the page's copy", key("KeyC", { ctrl: true, selected: true }), "account", null],
    ["Ctrl+R on an account reveals its password", key("KeyR", { ctrl: true }), "account", { do: "revealPassword" }],
    ["Enter on an item copies", key("Enter"), "item", { do: "copy" }],
    ["Enter on a repository opens the editor", key("Enter"), "repo", { do: "openEditor" }],
    ["Enter on a file previews", key("Enter"), "file", { do: "preview" }],
    ["Enter on a subscription does nothing", key("Enter"), "quota", null],
    ["Ctrl+T on a repository opens the terminal", key("KeyT", { ctrl: true }), "repo", { do: "openTerminal" }],
    ["Ctrl+T elsewhere does nothing", key("KeyT", { ctrl: true }), "item", null],
    ["Ctrl+C on an item copies", key("KeyC", { ctrl: true }), "item", { do: "copy" }],
    ["Ctrl+C on an item with selected text is the page's", key("KeyC", { ctrl: true, selected: true }), "item", null],
    ["Ctrl+C on a repository is the page's", key("KeyC", { ctrl: true }), "repo", null],
    ["Ctrl+R on an item reveals", key("KeyR", { ctrl: true }), "item", { do: "reveal" }],
    ["Ctrl+5 opens the first web app", key("Digit5", { ctrl: true }), "item", { do: "webApp", index: 0 }],
    ["Ctrl+9 opens the fifth", key("Digit9", { ctrl: true }), null, { do: "webApp", index: 4 }],
    ["Ctrl+3 switches to the third tab", key("Digit3", { ctrl: true }), "account", { do: "tab", tab: 3 }],
    ["Alt combinations are the page's", key("Digit1", { ctrl: true, alt: true }), "item", null],
    ["plain letters go to the search field", key("KeyC"), "item", null],
  ])("%s", (_name, k, selected, expected) => {
    expect(panelKeyAction(k, selected)).toEqual(expected);
  });
});
