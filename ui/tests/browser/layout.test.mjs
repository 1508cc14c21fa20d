// The layout of the pages and dialogs in a real browser against the program's back end, with
// long names: nothing scrolls sideways at the window's minimum size or at the default one, light
// or dark; an alert's heading, lines and advice read top to bottom; short Chinese labels and
// hints wrap between words, never inside one; Chinese and Latin words stand a space apart.
// Usage: node --test tests/browser/layout.test.mjs   (QM_UI_DIST, QM_UI_HOST, QM_UI_ARTIFACTS as
// for the other browser tests)
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { describe, it } from "node:test";
import { git, gitWork } from "./git_remotes.mjs";
import { spacingFaults } from "./spacing_faults.mjs";
import { browserSuite, kTestPassword } from "./host.mjs";

const suite = browserSuite();
const { shot, unlockedSession } = suite;
const { work, remote } = gitWork("qm-layout-repos-");

// A 52-character key name and a 36-character account name, without a space to break at.
const kLongKeyName = "openai-production-billing-service-eu-west-1-primary1";
const kLongAccount = "administrator.of.the.family.router.1";

// A 1×1 PNG, an image the preview window shows.
const kTinyPng = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==",
  "base64",
);

const kSizes = [
  [960, 600],
  [1180, 760],
];

// The elements that scroll sideways: the page itself, and every box that scrolls (the dialogs,
// the page's panes) whose content is wider than the box.
const sidewaysScrollers = (page) =>
  page.evaluate(() => {
    const wide = [];
    const root = document.documentElement;
    if (root.scrollWidth > root.clientWidth) wide.push(`page ${root.scrollWidth} > ${root.clientWidth}`);
    for (const el of document.querySelectorAll("body *")) {
      const overflow = getComputedStyle(el).overflowX;
      if ((overflow === "auto" || overflow === "scroll") && el.scrollWidth > el.clientWidth)
        wide.push(`${el.className || el.tagName} ${el.scrollWidth} > ${el.clientWidth}`);
    }
    return wide;
  });

// At the minimum and the default size, light and dark: nothing scrolls sideways, and a
// screenshot of each ("{name}-{width}-{scheme}"); the page ends light at the default size.
async function checkWidths(page, name) {
  for (const scheme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme: scheme });
    for (const [width, height] of kSizes) {
      await page.setViewportSize({ width, height });
      assert.deepEqual(await sidewaysScrollers(page), [], `${name} at ${width}×${height}, ${scheme}`);
      await shot(page, `${name}-${width}-${scheme}`);
    }
  }
  await page.emulateMedia({ colorScheme: "light" });
  await page.setViewportSize({ width: 1180, height: 760 });
}

// The places where a short label or hint breaks its line inside a word: between two characters
// of a run with no space or punctuation in it, when the whole run would have fitted on a line;
// and anywhere inside a number with its unit or a name of two or three capitalised Latin words
// ("API Key", "Kimi Code"), which read as one word.
const kShortTexts =
  ".stat-hint, .stat-label, .page-subtitle, .card-text, .card-title, .field-note, .empty-text, .chip, .btn, .security-row .row-sub, .toast [data-description], .alert, .detail-foot, .dialog-text";
const kOneWord = String.raw`\d+(?:\.\d+)? (?:秒|分钟|小时|天|个|次|%|[KMGT]i?B)|[A-Z][\w.+-]*(?: [A-Z][\w.+-]*){1,2}`;
const breaksInsideWords = (page) =>
  page.evaluate(
    ({ selector, oneWord }) => {
      const opening = /[\s，。、；：？！（）()「」《》“”·,.;:!?/-]/;
      const found = new Set();
      for (const el of document.querySelectorAll(selector)) {
        const width = el.getBoundingClientRect().width;
        // The element's characters in order, across its text nodes, each with its box (none
        // for white space folded away at the end of a line).
        const chars = [];
        const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          for (let i = 0; i < node.data.length; i++) {
            const range = document.createRange();
            range.setStart(node, i);
            range.setEnd(node, i + 1);
            const box = range.getBoundingClientRect();
            chars.push({ ch: node.data[i], box: box.height > 0 ? box : null });
          }
        }
        const text = chars.map((c) => c.ch).join("");
        const glued = new Array(text.length).fill(false);
        for (const m of text.matchAll(new RegExp(oneWord, "g")))
          for (let i = m.index + 1; i < m.index + m[0].length; i++) glued[i] = true;
        let last = -1; // the last character drawn
        for (let i = 0; i < text.length; i++) {
          if (!chars[i].box) continue;
          const before = last;
          last = i;
          if (before < 0 || Math.abs(chars[i].box.top - chars[before].box.top) < 2) continue;
          // The line breaks somewhere between the two characters drawn; a line never starts
          // with a closing mark.
          if (/[，。、；：？！）」》”]/.test(text[i])) {
            found.add(`${text.slice(0, i)} / ${text.slice(i)}`);
            continue;
          }
          if (glued.slice(before + 1, i + 1).some(Boolean)) {
            found.add(`${text.slice(0, i)} / ${text.slice(i)}`);
            continue;
          }
          if ([...text.slice(before, i + 1)].some((c) => opening.test(c))) continue;
          let start = before;
          while (start > 0 && !opening.test(text[start - 1])) start--;
          let end = i;
          while (end < text.length - 1 && !opening.test(text[end + 1])) end++;
          const runWidth = chars.slice(start, end + 1).reduce((sum, c) => sum + (c.box?.width ?? 0), 0);
          if (runWidth <= width) found.add(`${text.slice(start, i)} / ${text.slice(i, end + 1)}`);
        }
      }
      return [...found];
    },
    { selector: kShortTexts, oneWord: kOneWord },
  );

// The names and numbers with units in short texts that a line may still end inside: a space
// in one that is not kept by its element (white-space nowrap). Where a line ends depends on
// the engine's font metrics (the desktop's WebKit measures wider than the test's Chromium), so
// a name whole here at one width is no proof; a name no line can end inside is.
const namesThatMayBreak = (page) =>
  page.evaluate(
    ({ selector, oneWord }) => {
      const found = new Set();
      for (const el of document.querySelectorAll(selector)) {
        if (el.getClientRects().length === 0) continue;
        const nodes = [];
        const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode())
          for (let i = 0; i < node.data.length; i++) nodes.push(node);
        const text = el.textContent;
        for (const m of text.matchAll(new RegExp(oneWord, "g")))
          for (let i = m.index; i < m.index + m[0].length; i++) {
            if (text[i] !== " ") continue;
            const style = getComputedStyle(nodes[i].parentElement).whiteSpace;
            if (style !== "nowrap" && style !== "pre") found.add(`${m[0]} in ${text}`);
          }
      }
      return [...found];
    },
    { selector: kShortTexts, oneWord: kOneWord },
  );

// At the minimum and the default size: the breaks inside words, the names a line may end
// inside and the spacing faults of the page, each named with the view and the width.
async function wordFaults(page, view) {
  const faults = [];
  for (const [width, height] of kSizes) {
    await page.setViewportSize({ width, height });
    const where = `${view} at ${width} px`;
    for (const f of await breaksInsideWords(page)) faults.push(`${where}: breaks ${f}`);
    for (const f of await namesThatMayBreak(page)) faults.push(`${where}: may break ${f}`);
    for (const f of await spacingFaults(page)) faults.push(`${where}: spacing of ${f}`);
  }
  await page.setViewportSize({ width: 1180, height: 760 });
  return faults;
}

// The segments of a switch that stand outside it, or a switch wider than its field (drawn over
// by the field beside it).
const cutSegments = (switchBox) =>
  switchBox.evaluate((track) => {
    const field = track.parentElement.getBoundingClientRect();
    const box = track.getBoundingClientRect();
    const cut = [];
    if (box.right > field.right + 0.5) cut.push(`the switch ends ${box.right - field.right} px past its field`);
    for (const segment of track.children) {
      const own = segment.getBoundingClientRect();
      if (own.right > box.right + 0.5 || segment.scrollWidth > segment.clientWidth + 1) cut.push(`${segment.textContent} is cut`);
    }
    return cut;
  });

// Text cut at the edge of its box without an ellipsis: an element holding text whose content
// is wider than the box that clips it.
const cutWithoutEllipsis = (page) =>
  page.evaluate(() => {
    const cut = [];
    for (const el of document.querySelectorAll("body *")) {
      const own = [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.data.trim() !== "");
      if (!own || el.clientWidth === 0) continue;
      const style = getComputedStyle(el);
      if (style.overflowX === "visible" || el.scrollWidth <= el.clientWidth + 1) continue;
      if (style.textOverflow !== "ellipsis") cut.push(`${el.className || el.tagName}: ${el.textContent}`);
    }
    return cut;
  });

// How many lines of an element's text are in view: its height over the height of one line.
const linesOf = (locator) =>
  locator.evaluate((el) => {
    const range = document.createRange();
    range.selectNodeContents(el);
    return Math.round(el.getBoundingClientRect().height / range.getClientRects()[0].height);
  });

async function seed(host) {
  await host.invoke("create_item", {
    itemType: "api_key",
    data: { name: kLongKeyName, key: "sk-proj-0123456789abcdefWXYZ", provider: "openai", env_name: "SHARED_API_KEY" },
  });
  await host.invoke("create_item", {
    itemType: "api_key",
    data: { name: "deepseek", key: "sk-ds-0000111122223333", env_name: "SHARED_API_KEY" },
  });
  const list = await host.invoke("create_item", { itemType: "note", data: { title: "家里路由器", format: "password_list" } });
  await host.invoke("note_entry_save", {
    id: list.id,
    entry: { id: null, title: kLongAccount, username: kLongAccount, url: "https://router.example.com/admin", notes: "" },
    password: { kind: "manual", value: "r0uter-pass" },
  });
  await host.invoke("create_item", {
    itemType: "note",
    data: {
      title: "旧密码表",
      format: "password_list",
      body: [
        "| 名称 | 账号 | 密码 | 网址 |",
        "|---|---|---|---|",
        `| ${kLongAccount} | ${kLongAccount} | r0uter-pass | https://router.example.com/a-very-long-admin-path |`,
      ].join("\n"),
    },
  });
}

describe("Layout", () => {
  it("keeps every page and dialog within the window with long names, light and dark", async () => {
    const { host, open } = await unlockedSession();
    await seed(host);
    const page = await open();
    await page.locator(".stat-hint").first().waitFor();
    await checkWidths(page, "layout-overview");

    await page.getByRole("button", { name: /^API Keys/ }).click();
    await page.locator(".item-row").filter({ hasText: kLongKeyName }).click();
    await page.locator(".item-detail").getByRole("heading", { name: kLongKeyName }).waitFor();
    await checkWidths(page, "layout-api-keys");

    // The export's conflict box: its heading, the conflicting name and the advice one under the
    // other.
    await page.getByRole("button", { name: "环境变量" }).click();
    const exportDialog = page.getByRole("dialog");
    const conflict = exportDialog.locator(".alert", { hasText: "这些变量名有多个 Key" });
    await conflict.waitFor();
    const tops = await conflict.locator(":scope > div").evaluateAll((blocks) =>
      blocks.map((b) => b.getBoundingClientRect()),
    );
    assert.equal(tops.length, 3);
    for (let i = 1; i < tops.length; i++)
      assert.ok(tops[i].top >= tops[i - 1].bottom - 0.5, `block ${i} stands under the one before it`);
    await checkWidths(page, "layout-env-export");
    await page.keyboard.press("Escape");
    await exportDialog.waitFor({ state: "hidden" });

    await page.getByRole("button", { name: /^笔记/ }).click();
    await page.locator(".item-row").filter({ hasText: "家里路由器" }).click();
    await page.locator(".entry-row").filter({ hasText: kLongAccount }).waitFor();
    await checkWidths(page, "layout-notes-accounts");

    await page.locator(".item-row").filter({ hasText: "旧密码表" }).click();
    await page.getByRole("button", { name: "转换为账号清单" }).click();
    const convert = page.getByRole("dialog");
    await convert.getByText("将创建 1 个账号").waitFor();
    await checkWidths(page, "layout-convert");
    await page.keyboard.press("Escape");
    await convert.waitFor({ state: "hidden" });
  });

  it("wraps short Chinese labels and hints between words at the minimum and the default width", async () => {
    const { host, open } = await unlockedSession();
    await seed(host);
    const page = await open();
    await page.locator(".stat-hint").first().waitFor();
    for (const [width, height] of kSizes) {
      await page.setViewportSize({ width, height });
      assert.deepEqual(await breaksInsideWords(page), [], `the overview at ${width} px`);
    }

    await page.getByRole("button", { name: /^API Keys/ }).click();
    await page.locator(".page-subtitle").waitFor();
    for (const [width, height] of kSizes) {
      await page.setViewportSize({ width, height });
      assert.deepEqual(await breaksInsideWords(page), [], `the API keys at ${width} px`);
    }
    // A long key name in the detail's heading: two lines at most, the rest behind an ellipsis.
    await page.locator(".item-row").filter({ hasText: kLongKeyName }).click();
    const heading = page.locator(".item-detail").getByRole("heading", { name: kLongKeyName });
    await heading.waitFor();
    for (const [width, height] of kSizes) {
      await page.setViewportSize({ width, height });
      assert.ok((await linesOf(heading)) <= 2, `the key's name in at most two lines at ${width} px`);
    }

    await page.getByRole("button", { name: /^Web Apps/ }).click();
    await page.locator(".empty-text").waitFor();
    for (const [width, height] of kSizes) {
      await page.setViewportSize({ width, height });
      assert.deepEqual(await breaksInsideWords(page), [], `the web apps at ${width} px`);
    }

    // A long account name in the password list's card ends with an ellipsis.
    await page.getByRole("button", { name: /^笔记/ }).click();
    await page.locator(".item-row").filter({ hasText: "家里路由器" }).click();
    await page.locator(".entry-row").filter({ hasText: kLongAccount }).waitFor();
    for (const [width, height] of kSizes) {
      await page.setViewportSize({ width, height });
      assert.deepEqual(await cutWithoutEllipsis(page), [], `the password list at ${width} px`);
    }
    await page.setViewportSize({ width: 1180, height: 760 });
  });

  it("keeps the words whole and Chinese and Latin words a space apart in the remaining texts", async () => {
    const faults = [];
    // The recovery kit's warning, on the first run.
    const first = await suite.harness.session();
    let page = await first.open();
    await page.getByPlaceholder(/^至少 \d+ 个字符$/).fill(kTestPassword);
    await page.getByPlaceholder("确认主密码").fill(kTestPassword);
    await page.getByRole("button", { name: "创建保险库" }).click();
    await page.getByRole("heading", { name: "保存恢复信息" }).waitFor();
    faults.push(...(await wordFaults(page, "the recovery kit")));

    const { host, open } = await unlockedSession();
    const { url, bare } = remote("app", { ".gitignore": ".env\n" });
    const clone = path.join(work, "app");
    git(work, "clone", "-q", bare, clone);
    const repo = await host.invoke("create_item", { itemType: "git_repo", data: { name: "app", url } });
    await host.invoke("repo_set_local", { id: repo.id, localPath: clone, autoPull: null, hidden: null });
    page = await open();
    await page.locator(".stat-hint").first().waitFor();
    await page.getByRole("button", { name: /^API Keys/ }).click();
    await page.locator(".empty-title").first().waitFor();
    faults.push(...(await wordFaults(page, "the API keys, none yet")));

    // A key whose variable comes from its provider's convention.
    await host.invoke("create_item", { itemType: "api_key", data: { name: "openai/dev", key: "sk-dev-0123456789", provider: "openai" } });
    await page.getByRole("button", { name: /^概览/ }).click();
    await page.locator(".card-calm").waitFor();
    faults.push(...(await wordFaults(page, "the overview")));
    await page.getByRole("button", { name: /^API Keys/ }).click();
    await page.locator(".item-row").filter({ hasText: "openai/dev" }).click();
    await page.locator(".detail-foot").waitFor();
    await page.locator(".item-detail .chip").filter({ hasText: "约定" }).waitFor();
    faults.push(...(await wordFaults(page, "an API key")));

    await page.getByRole("button", { name: /^AI 余量/ }).click();
    await page.locator(".empty-text").waitFor();
    faults.push(...(await wordFaults(page, "the AI quota, no subscription")));

    await page.getByRole("button", { name: /^Web Apps/ }).click();
    await page.locator(".empty-text").waitFor();
    faults.push(...(await wordFaults(page, "the web apps, none yet")));

    await page.getByRole("button", { name: /^仓库/ }).click();
    await page.locator('.repo-row[data-repo="app"]').getByRole("button", { name: "更多" }).click();
    await page.getByRole("menuitem", { name: "密档…" }).click();
    const panel = page.getByRole("dialog", { name: /密档 · app/ });
    await panel.getByText("还没有跟踪任何密档。").waitFor();
    faults.push(...(await wordFaults(page, "the secret files")));
    await page.keyboard.press("Escape");
    await panel.waitFor({ state: "detached" });

    // The note editor's format switch, at every width from the minimum to the default one.
    await page.getByRole("button", { name: /^笔记/ }).click();
    await page.getByRole("button", { name: "新建笔记" }).first().click();
    const formats = page.getByRole("radiogroup", { name: "格式" });
    await formats.waitFor();
    for (let width = 960; width <= 1180; width += 4) {
      await page.setViewportSize({ width, height: 760 });
      for (const f of await cutSegments(formats)) faults.push(`the note editor's format switch at ${width} px: ${f}`);
    }
    await page.setViewportSize({ width: 1180, height: 760 });
    assert.deepEqual(faults, []);
  });

  it("breaks a path in a toast between its folders, not inside its file name", async () => {
    const { host, open } = await unlockedSession();
    const folder = mkdtempSync(path.join(os.tmpdir(), "qm-layout-"));
    const photo = path.join(folder, "passport-scan-of-the-family.png");
    writeFileSync(photo, kTinyPng);
    const [imported] = await host.invoke("file_import", {
      paths: [photo],
      options: { category: null, sensitive: false, strip_metadata: false, compress: false, tags: [] },
    });
    const page = await open(`#/preview?id=${imported.id}`);
    await page.setViewportSize({ width: 520, height: 400 }); // the preview window's smallest
    await page.locator(".preview-image img").waitFor();
    const deep = path.join(folder, "exportsforthetaxofficeoftheyear", "scansofdocuments");
    mkdirSync(deep, { recursive: true });
    await host.answerDialog({ paths: [path.join(deep, "exportedpassportscan.png")] });
    await page.getByRole("button", { name: "导出", exact: true }).click();
    await page.locator(".toast [data-description]").waitFor();
    assert.deepEqual(await breaksInsideWords(page), [], "the toast's path");
    rmSync(folder, { recursive: true, force: true });
  });
});
