import { describe, expect, it } from "vitest";
import type { EnvExport, EnvVar, ItemSummary } from "../../src/api/types";
import {
  canCopy, conflictLine, exportTitle, footerText, invalidLine, noEnvLine, toolOptions, varTables,
} from "../../src/lib/envExport";
import {
  buildBody, formValuesOf, homeRelative, joinPath, kSchemas, newFormValues, selfHostedHint,
  selfHostedOf, splitTags, formRefusal, type FormValues,
} from "../../src/lib/fields";
import { kNewGroup, planGroupSave, removalNote, resolveGroupChoice, type GroupRow } from "../../src/lib/groups";
import { currentGroupOf, facetsOf, filterByGroup, groupCounts, mainFieldOf, noteLine } from "../../src/lib/itemFilters";
import type { ProviderSpec } from "../../src/api/types";
import { applyDetection, envNameHint, findProvider, openaiAddress, selectedVariant } from "../../src/lib/providers";
import { kMaskedText, revealBarFraction, revealSecsLeft } from "../../src/lib/reveal";

const api = kSchemas.api_key;

function variant(id: string, extra: Partial<ProviderSpec["variants"][number]> = {}) {
  return { id, label: id, plan: false, anthropic: null, chat: null, responses: null, env: null, note: null, ...extra };
}

const kimi: ProviderSpec = {
  id: "kimi",
  label: "Kimi（月之暗面）",
  env: "MOONSHOT_API_KEY",
  variants: [variant("cn", { chat: "https://c/v1", responses: "https://c/v1" }), variant("code-cn", { env: "KIMI_API_KEY", chat: "https://k/coding/v1" })],
};
const gitee: ProviderSpec = { id: "gitee", label: "Gitee", env: null, variants: [] };

describe("provider lookups", () => {
  it.each([
    ["exact", "kimi", "kimi"],
    ["capitals and spaces", "  KIMI ", "kimi"],
    ["unknown", "kimi2", null],
    ["empty", "", null],
  ])("find %s", (_n, id, want) => {
    expect(findProvider([gitee, kimi], id)?.id ?? null).toBe(want);
  });

  it.each([
    ["stored variant", "code-cn", "code-cn"],
    ["unknown variant falls back to the first", "nope", "cn"],
    ["no variant", null, "cn"],
  ])("variant: %s", (_n, stored, want) => {
    expect(selectedVariant(kimi, stored)?.id).toBe(want);
  });

  it("OpenAI address prefers Responses over Chat", () => {
    expect(openaiAddress(variant("a", { chat: "c", responses: "r" }))).toBe("r");
    expect(openaiAddress(variant("a", { chat: "c" }))).toBe("c");
    expect(openaiAddress(null)).toBeNull();
  });

  it.each([
    ["a conventional variable", "kimi", kimi, "MOONSHOT_API_KEY", "留空即按约定导出为 MOONSHOT_API_KEY"],
    ["a known provider without one", "gitee", gitee, null, "Gitee 没有公认的变量名，要导出请手填"],
    ["a typed provider", "acme", null, null, "自定义的服务商没有约定，要导出请手填"],
    ["no provider", "", null, null, "选了服务商就会按约定导出，不用手填"],
  ])("env hint with %s", (_n, provider, spec, variable, want) => {
    expect(envNameHint(provider, spec, variable)).toBe(want);
  });
});

describe("key detection and the form's provider", () => {
  const d = (provider: string, variant: string | null = null) => ({ provider, variant });
  it.each([
    ["an empty form takes the detection", { provider: "", variant: "" }, null, d("kimi", "code-cn"), { provider: "kimi", variant: "code-cn" }],
    ["a hand-picked provider stays", { provider: "openai", variant: "" }, d("kimi"), d("kimi", "code-cn"), { provider: "openai", variant: "" }],
    ["a hand-picked provider stays without earlier detection", { provider: "openai", variant: "" }, null, d("kimi"), { provider: "openai", variant: "" }],
    ["the detected provider follows a new detection", { provider: "kimi", variant: "" }, d("kimi"), d("openai"), { provider: "openai", variant: "" }],
    ["a cleared key clears the detected provider", { provider: "kimi", variant: "cn" }, d("kimi", "cn"), null, { provider: "", variant: "" }],
    ["a hand-picked variant of the same provider stays", { provider: "kimi", variant: "intl" }, d("kimi", "cn"), d("kimi", "code-cn"), { provider: "kimi", variant: "intl" }],
    ["the detected variant follows", { provider: "kimi", variant: "cn" }, d("kimi", "cn"), d("kimi", "code-cn"), { provider: "kimi", variant: "code-cn" }],
  ])("%s", (_n, form, previous, detected, want) => {
    expect(applyDetection(form, previous, detected)).toEqual(want);
  });
});

describe("form values and the body sent", () => {
  it("loads members as text: arrays joined, missing and null empty", () => {
    const v = formValuesOf(api, { name: "n", tags: ["a", "b"], notes: null });
    expect(v.name).toBe("n");
    expect(v.tags).toBe("a,b");
    expect(v.notes).toBe("");
    expect(v.provider).toBe("");
    expect(newFormValues(kSchemas.note).format).toBe("plain");
  });

  it.each([
    ["ascii and full-width commas, repeats dropped", "a， b,a,", ["a", "b"]],
    ["only separators", " ,，", []],
  ])("tags: %s", (_n, text, want) => {
    expect(splitTags(text)).toEqual(want);
  });

  const values = (v: FormValues): FormValues => ({ ...newFormValues(api), ...v });
  const body = (v: FormValues, o: { editing?: boolean; stored?: string[]; detected?: { provider: string; variant: string | null } | null } = {}) =>
    buildBody({
      schema: api,
      values: values(v),
      editing: o.editing ?? false,
      stored: o.stored ?? [],
      groups: { group_id: null },
      detected: o.detected ?? null,
    });

  it("an edit with an empty stored key keeps it: no key member, variant null", () => {
    const b = body({ name: " prod ", key: "  " }, { editing: true, stored: ["key"] });
    expect(b).toEqual({ name: "prod", variant: null });
  });

  it("a new key is sent trimmed with the detected provider and variant", () => {
    const b = body({ name: "k", key: " sk-1 ", tags: "a，b,a", notes: "  line\n" }, { detected: { provider: "kimi", variant: "code-cn" } });
    expect(b).toEqual({ name: "k", key: "sk-1", provider: "kimi", variant: "code-cn", tags: ["a", "b"], notes: "  line\n" });
  });

  it("a chosen provider wins over the detection; empty tags and notes are not sent", () => {
    const b = body({ name: "k", key: "x", provider: "openai", tags: "", notes: " " }, { detected: { provider: "kimi", variant: null } });
    expect(b).toEqual({ name: "k", key: "x", provider: "openai" });
  });

  const gitlab = selfHostedOf("GitLab")!;
  it.each([
    ["a required field", { name: " " }, false, [], null, false, "名称不能为空"],
    ["the key of a new item", { name: "a" }, false, [], null, false, "Key 不能为空"],
    ["a stored key when editing", { name: "a" }, true, ["key"], null, false, null],
    ["a self-hosted server without address", { name: "a", key: "k" }, false, [], gitlab, true, "请填写自托管 GitLab 的服务器地址"],
    ["a server address without scheme", { name: "a", key: "k", base_url: "gitlab.example.com" }, false, [], gitlab, true, "服务器地址要以 http:// 或 https:// 开头，如 https://gitlab.example.com"],
    ["a scheme with nothing after it", { name: "a", key: "k", base_url: "https:// x" }, false, [], gitlab, true, "服务器地址要以 http:// 或 https:// 开头，如 https://gitlab.example.com"],
    ["an upper-case scheme", { name: "a", key: "k", base_url: "HTTPS://git.local" }, false, [], gitlab, true, null],
    ["the official deployment", { name: "a", key: "k" }, false, [], gitlab, false, null],
  ])("validation: %s", (_n, v, editing, stored, hosting, selfHosted, want) => {
    expect(formRefusal({ schema: api, values: values(v as FormValues), editing, stored, hosting, selfHosted })?.message ?? null).toBe(want);
  });

  it("the self-hosted hint uses the typed address without trailing slashes, else the example", () => {
    expect(selfHostedHint(gitlab, "https://git.local//")).toContain("读取仓库列表时访问 https://git.local/api/v4");
    expect(selfHostedHint(gitlab, "")).toContain("访问 https://gitlab.example.com/api/v4");
  });
});

describe("group choice and the group manager's save", () => {
  it.each([
    ["none", "", "", { kind: "none" }],
    ["a group", "g1", "x", { kind: "id", id: "g1" }],
    ["a new group", kNewGroup, "  work ", { kind: "create", name: "work" }],
    ["a new group without name", kNewGroup, "  ", { kind: "error", message: "请填写新分组的名称" }],
  ])("resolve %s", (_n, value, name, want) => {
    expect(resolveGroupChoice(value, name)).toEqual(want);
  });

  const stored = [
    { id: "w", name: "Work" },
    { id: "h", name: "home" },
  ];
  const row = (id: string | null, name: string, key = id ?? name): GroupRow => ({ key, id, name, dir: "" });

  it.each([
    ["a case-only change is a rename", [row("w", "WORK"), row("h", "home")], { ok: true, ops: [{ op: "rename", id: "w", name: "WORK" }] }],
    ["duplicates after trim and lower case", [row("w", "Work"), row(null, "work ", "n")], { ok: false, message: "有重名的分组（不区分大小写）" }],
    ["an existing row emptied", [row("w", " "), row("h", "home")], { ok: false, message: "分组名不能为空" }],
    ["a blank new row is dropped", [row("w", "Work"), row("h", "home"), row(null, " ", "n")], { ok: true, ops: [] }],
    [
      "remove and re-add one name: delete first, then create",
      [row("h", "home"), row(null, "Work", "n")],
      { ok: true, ops: [{ op: "delete", id: "w" }, { op: "create", name: "Work", row: "n" }] },
    ],
  ])("%s", (_n, rows, want) => {
    expect(planGroupSave(stored, rows, false)).toEqual(want);
  });

  it("repository folders: changed ones are set, an emptied one cleared", () => {
    const repo = [{ id: "a", name: "a", dir: "/x" }, { id: "b", name: "b", dir: null }];
    const rows = [{ key: "a", id: "a", name: "a", dir: " " }, { key: "b", id: "b", name: "b", dir: "/y " }];
    expect(planGroupSave(repo, rows, true)).toEqual({
      ok: true,
      ops: [{ op: "set_dir", id: "a", row: "a", dir: null }, { op: "set_dir", id: "b", row: "b", dir: "/y" }],
    });
  });

  it.each([
    ["api_key", "将删除 「a」「b」：组里的 3 个 Key变成公用。分组可以在回收站恢复。"],
    ["repo", "将删除 「a」「b」：组里的 3 个仓库变成未分组，已 clone 的目录不动。分组可以在回收站恢复。"],
  ] as const)("removal note of %s", (kind, want) => {
    expect(removalNote(kind, [{ id: "1", name: "a" }, { id: "2", name: "b" }], 3)).toBe(want);
  });

  it.each([
    ["/home/u/code", ["work"], "/home/u/code/work"],
    ["/home/u/code/", ["a/../b", "./c"], "/home/u/code/a/b/c"],
    ["C:\\code\\", ["a/b"], "C:\\code\\a\\b"],
  ])("joinPath %s %j", (root, parts, want) => {
    expect(joinPath(root, ...parts)).toBe(want);
  });

  it("paths under home are shown with ~", () => {
    expect(homeRelative("/home/u/code/x", "/home/u")).toBe("~/code/x");
    expect(homeRelative("/home/us/x", "/home/u")).toBe("/home/us/x");
  });
});

const item = (over: Partial<ItemSummary>): ItemSummary => ({
  id: "i", type: "api_key", title: "t", subtitle: "sk-••••", provider: null, expires_at: null, tags: [],
  group_id: null, updated_at: 0, deleted: false, ...over,
});

describe("items page filters", () => {
  const groups = [{ id: "g", name: "work" }];
  const items = [
    item({ id: "1", group_id: "g", provider: "openai" }),
    item({ id: "2", group_id: "gone", provider: "OpenAI" }),
    item({ id: "3", provider: null }),
  ];

  it("a key of a deleted group counts as common", () => {
    const c = groupCounts(items, groups);
    expect(c.byGroup.get("g")).toBe(1);
    expect(c.common).toBe(2);
    expect(filterByGroup(items, groups, { kind: "common" }).map((i) => i.id)).toEqual(["2", "3"]);
  });

  it("provider facets: lower-cased, missing as 其他, largest first; one value shows none", () => {
    expect(facetsOf("api_key", items)).toEqual([
      { value: "openai", label: "OpenAI", count: 2 },
      { value: "其他", label: "其他", count: 1 },
    ]);
    expect(facetsOf("api_key", items.slice(0, 2))).toEqual([]);
  });

  it("the current group only while it exists", () => {
    expect(currentGroupOf(groups, "g")?.name).toBe("work");
    expect(currentGroupOf(groups, "gone")).toBeNull();
    expect(currentGroupOf(groups, undefined)).toBeNull();
  });

  it.each([
    ["api_key", undefined, "key"],
    ["note", { format: "plain", accounts: [] }, "body"],
    ["note", { format: "password_list", accounts: [] }, null],
    ["ssh_key", undefined, "public_key"],
    ["file", undefined, null],
  ])("copy field of %s %j", (type, note, want) => {
    expect(mainFieldOf(item({ type, note }))).toBe(want);
  });

  it("a note's line: subtitle, else tags, else format", () => {
    expect(noteLine(item({ type: "note", subtitle: "s" }))).toBe("s");
    expect(noteLine(item({ type: "note", subtitle: "", tags: ["a", "b"] }))).toBe("#a #b");
    expect(noteLine(item({ type: "note", subtitle: "", note: { format: "markdown", accounts: [] } }))).toBe("Markdown");
    expect(noteLine(item({ type: "note", subtitle: "" }))).toBe("笔记");
  });
});

describe("revealed secrets", () => {
  it("are masked by 24 bullets", () => {
    expect(Array.from(kMaskedText)).toHaveLength(24);
  });

  it.each([
    [0, 10, 1],
    [999, 10, 0.9001],
    [1000, 9, 0.9],
    [9999, 1, 0.0001],
    [10000, 0, 0],
    [15000, 0, 0],
  ])("after %i ms: %i s left", (elapsed, secs, bar) => {
    expect(revealSecsLeft(5000, 5000 + elapsed)).toBe(secs);
    expect(revealBarFraction(5000, 5000 + elapsed)).toBeCloseTo(bar, 4);
  });
});

describe("environment export preview", () => {
  const v = (env: string, tool: EnvVar["tool"], over: Partial<EnvVar> = {}): EnvVar => ({
    env, id: "k", name: "key", masked: "sk-••••", from_group: false, by_convention: true, value: null, tool, ...over,
  });
  const exp = (over: Partial<EnvExport> = {}): EnvExport => ({
    group: null, vars: [], conflicts: [], invalid: [], no_env: 0, candidates: [], tools: [], shell: "POSIX shell", ...over,
  });

  it("tables: each tool's variables, then the variables of no tool", () => {
    const tables = varTables([v("A", null), v("OPENAI_API_KEY", "openai"), v("ANTHROPIC_BASE_URL", "claude_code")]);
    expect(tables.map((t) => [t.title, t.vars.map((x) => x.env)])).toEqual([
      ["Claude Code", ["ANTHROPIC_BASE_URL"]],
      ["Codex / OpenAI SDK", ["OPENAI_API_KEY"]],
      ["各家自己的变量", ["A"]],
    ]);
  });

  it("problem lines", () => {
    expect(conflictLine({ env: "X", names: ["a", "b"], from_group: true })).toBe("X：a、b（都在当前组里）");
    expect(conflictLine({ env: "X", names: ["a", "b"], from_group: false })).toBe("X：a、b（都在公用里）");
    expect(invalidLine([{ name: "a", env: "1X" }, { name: "b", env: "A-B" }])).toBe(
      "变量名不合法，已跳过：a（1X）、b（A-B）。变量名只能用字母、数字和下划线，且不能以数字开头。",
    );
    expect(noEnvLine(2)).toBe("另有 2 个 Key 没选服务商（或服务商没有约定的变量名）也没填环境变量名，不会导出。");
  });

  it.each([
    ["before loading", null, "环境变量 · …"],
    ["without group", exp(), "环境变量 · 只用公用"],
    ["with group", exp({ group: { id: "g", name: "work" } }), "环境变量 · 当前组「work」"],
  ])("title %s", (_n, e, want) => {
    expect(exportTitle(e)).toBe(want);
  });

  it("footer names the shell and the clearing delay", () => {
    expect(footerText(null, 30)).toContain("复制的是 shell 命令，剪贴板 30 秒后清空。");
    expect(footerText(exp(), 45)).toContain("复制的是 POSIX shell 命令，剪贴板 45 秒后清空。");
    expect(footerText(exp(), null)).toContain("复制的是 POSIX shell 命令，剪贴板稍后清空。");
  });

  it.each([
    ["not loaded", null, false],
    ["no variable", exp(), false],
    ["a conflict", exp({ vars: [v("A", null)], conflicts: [{ env: "B", names: [], from_group: false }] }), false],
    ["variables", exp({ vars: [v("A", null)] }), true],
  ])("copy allowed: %s", (_n, e, want) => {
    expect(canCopy(e)).toBe(want);
  });

  it("tool select: a stale stored key, then candidates disabled without the tool's protocol", () => {
    const candidates = [
      { id: "a", name: "ds", detail: "DeepSeek", anthropic: true, openai: true },
      { id: "b", name: "oa", detail: "OpenAI", anthropic: false, openai: true },
    ];
    const state = { tool: "claude_code" as const, id: "gone", name: null, endpoint: null, error: "x", note: null };
    expect(toolOptions("claude_code", state, candidates)).toEqual([
      { value: "", label: "不指定", disabled: false },
      { value: "gone", label: "已失效的 Key", disabled: false },
      { value: "a", label: "ds · DeepSeek", disabled: false },
      { value: "b", label: "oa · OpenAI（没有这个协议的入口）", disabled: true },
    ]);
    expect(toolOptions("openai", { ...state, tool: "openai", id: "b" }, candidates).map((o) => o.disabled)).toEqual([false, false, false]);
  });
});
