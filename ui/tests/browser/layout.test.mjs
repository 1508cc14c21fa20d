// The layout of the pages and dialogs in a real browser against the program's back end, with
// long names: nothing scrolls sideways at the window's minimum size or at the default one, light
// or dark; an alert's heading, lines and advice read top to bottom; short Chinese labels and
// hints wrap between words, never inside one.
// Usage: node --test tests/browser/layout.test.mjs   (QM_UI_DIST, QM_UI_HOST, QM_UI_ARTIFACTS as
// for the other browser tests)
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { browserSuite } from "./host.mjs";

const suite = browserSuite();
const { shot, unlockedSession } = suite;

// A 52-character key name and a 36-character account name, without a space to break at.
const kLongKeyName = "openai-production-billing-service-eu-west-1-primary1";
const kLongAccount = "administrator.of.the.family.router.1";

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
// of a run with no space or punctuation in it, when the whole run would have fitted on a line.
const kShortTexts =
  ".stat-hint, .stat-label, .page-subtitle, .card-text, .card-title, .field-note, .empty-text, .chip, .btn, .security-row .row-sub";
const breaksInsideWords = (page) =>
  page.evaluate((selector) => {
    const opening = /[\s，。、；：？！（）()「」《》“”·,.;:!?/-]/;
    const found = [];
    for (const el of document.querySelectorAll(selector)) {
      const width = el.getBoundingClientRect().width;
      const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const text = node.data;
        const boxes = [...text].map((_, i) => {
          const range = document.createRange();
          range.setStart(node, i);
          range.setEnd(node, i + 1);
          return range.getBoundingClientRect();
        });
        for (let i = 1; i < text.length; i++) {
          if (Math.abs(boxes[i].top - boxes[i - 1].top) < 2) continue;
          if (opening.test(text[i - 1]) || opening.test(text[i])) continue;
          let start = i - 1;
          while (start > 0 && !opening.test(text[start - 1])) start--;
          let end = i;
          while (end < text.length - 1 && !opening.test(text[end + 1])) end++;
          const runWidth = boxes.slice(start, end + 1).reduce((sum, b) => sum + b.width, 0);
          if (runWidth <= width) found.push(`${text.slice(start, i)} / ${text.slice(i, end + 1)}`);
        }
      }
    }
    return found;
  }, kShortTexts);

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
    await page.setViewportSize({ width: 1180, height: 760 });
  });
});
