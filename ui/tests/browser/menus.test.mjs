// The drop-down menus in a real browser against the test host's back end: every row menu of
// every list (the repositories, a password list's accounts, a repository's secret files), on
// its first and its last row and in a list of one, and the menus of the page headers and the
// Markdown toolbar, at the window's minimum size and its default one, light and dark. Each entry
// lies inside the window and is what a click at its centre reaches: no list or dialog that clips its
// content cuts a menu off, and a menu near an edge turns or slides to stay in the window.
// Usage: node --test tests/browser/menus.test.mjs   (QM_UI_DIST, QM_UI_HOST, QM_UI_ARTIFACTS as
// for the other browser files)
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { describe, it } from "node:test";
import { git, gitWork } from "./git_remotes.mjs";
import { browserSuite } from "./host.mjs";
import { kSizes, unreachedControls } from "./surface_reach.mjs";

const suite = browserSuite();
const { shot, unlockedSession } = suite;
const { work, remote } = gitWork("qm-menus-");

// The secret files a clone holds, tracked in this order; a list of n tracks the first n.
const kSecretFiles = [".env", ".env.local", ".env.production"];

// A vault with `n` repositories (the first one cloned, holding `n` tracked secret files) and a
// password list of `n` accounts.
async function seed(host, n) {
  const { url, bare } = remote(`app${n}`, { ".gitignore": ".env\n.env.*\n" });
  const clone = path.join(work, `app${n}`);
  git(work, "clone", "-q", bare, clone);
  for (const file of kSecretFiles) writeFileSync(path.join(clone, file), "TOKEN=abc\n");
  const first = await host.invoke("create_item", { itemType: "git_repo", data: { name: "app", url } });
  await host.invoke("repo_set_local", { id: first.id, localPath: clone, autoPull: null, hidden: null });
  await host.invoke("secret_track", {
    repoId: first.id,
    entries: kSecretFiles.slice(0, n).map((p) => ({ path: p, scope: "device", exclude: false })),
  });
  for (let i = 1; i < n; i++)
    await host.invoke("create_item", { itemType: "git_repo", data: { name: `lib-${i}`, url: `git@example.com:team/lib-${i}.git` } });
  const list = await host.invoke("create_item", { itemType: "note", data: { title: "家里路由器", format: "password_list" } });
  for (let i = 0; i < n; i++)
    await host.invoke("note_entry_save", {
      id: list.id,
      entry: { id: null, title: `账号 ${i}`, username: `user${i}`, url: "", notes: "" },
      password: { kind: "manual", value: `pass-${i}` },
    });
}

// The entries of the open menu that lie outside the window or that a click at their centre
// would not reach (surface_reach.mjs), in the light and the dark scheme, once the menu has come
// to rest where it is placed.
async function unreachableEntries(page) {
  const menu = page.getByRole("menu");
  await menu.waitFor();
  const boxes = () => menu.getByRole("menuitem").evaluateAll((items) => items.map((i) => JSON.stringify(i.getBoundingClientRect())));
  for (let last = null; ; ) {
    const now = await boxes();
    if (now.length > 0 && JSON.stringify(now) === JSON.stringify(last)) break;
    last = now;
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  }
  const found = [];
  for (const scheme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme: scheme });
    found.push(...(await unreachedControls(page)).map((line) => `${scheme}: ${line}`));
  }
  await page.emulateMedia({ colorScheme: "light" });
  return found;
}

// Opens the menu of `trigger`, checks its entries and closes it with Escape; `where` names the
// menu in a failure. `within`, when given, is the dialog the menu was opened in: it stays open.
async function checkMenu(page, trigger, where, { within = null } = {}) {
  await trigger.click();
  const found = await unreachableEntries(page);
  if (found.length > 0) await shot(page, `menu-${where.replace(/[^\w-]+/g, "_")}`);
  assert.deepEqual(found, [], where);
  await page.keyboard.press("Escape");
  await page.getByRole("menu").waitFor({ state: "detached" });
  if (within) assert.equal(await within.isVisible(), true, `${where}: Escape closed the menu alone`);
}

// The first and the last row of a list (the one row of a list of one).
const ends = async (rows) => ((await rows.count()) === 1 ? [["only", rows.first()]] : [["first", rows.first()], ["last", rows.last()]]);

describe("menus", () => {
  for (const n of [3, 1]) {
    it(`open inside the window on every row of lists of ${n}, at the minimum and the default size`, async () => {
      const { host, open } = await unlockedSession();
      await seed(host, n);
      const page = await open();
      try {
        for (const [width, height] of kSizes) {
          await page.setViewportSize({ width, height });
          const size = `${width}×${height}, ${n} rows`;

          await page.getByRole("button", { name: /^仓库/ }).click();
          const repos = page.locator(".repo-row");
          await repos.nth(n - 1).waitFor();
          await checkMenu(page, page.getByRole("button", { name: "添加", exact: true }), `repositories' add menu at ${size}`);
          for (const [end, row] of await ends(repos))
            await checkMenu(page, row.getByRole("button", { name: "更多" }), `${end} repository at ${size}`);

          await page.locator('.repo-row[data-repo="app"]').getByRole("button", { name: "更多" }).click();
          await page.getByRole("menuitem", { name: /^密档/ }).click();
          const panel = page.getByRole("dialog", { name: /密档 · app/ });
          const secrets = panel.locator(".secret-row");
          await secrets.nth(n - 1).waitFor();
          for (const [end, row] of await ends(secrets))
            await checkMenu(page, row.getByRole("button", { name: "更多" }), `${end} secret file at ${size}`, { within: panel });
          await panel.locator(".dialog-close").click();
          await panel.waitFor({ state: "detached" });

          await page.getByRole("button", { name: /^笔记/ }).click();
          await page.locator(".item-row").filter({ hasText: "家里路由器" }).click();
          const accounts = page.locator(".entry-row");
          await accounts.nth(n - 1).waitFor();
          for (const [end, row] of await ends(accounts))
            await checkMenu(page, row.getByRole("button", { name: "更多" }), `${end} account at ${size}`);

          await page.getByRole("button", { name: /^文件保险箱/ }).click();
          await checkMenu(page, page.getByRole("button", { name: "添加文件" }).first(), `files' add menu at ${size}`);
        }
      } finally {
        await page.setViewportSize({ width: 1180, height: 760 });
      }
    });
  }

  it("open the Markdown toolbar's heading menu inside the window and give the editor its focus back", async () => {
    const { open } = await unlockedSession();
    const page = await open();
    try {
      await page.getByRole("button", { name: /^笔记/ }).click();
      await page.getByRole("button", { name: "新建笔记" }).first().click();
      await page.getByRole("radio", { name: "Markdown" }).click();
      const source = page.getByRole("textbox", { name: "Markdown 源码" });
      for (const [width, height] of kSizes) {
        await page.setViewportSize({ width, height });
        await checkMenu(page, page.getByRole("button", { name: "标题", exact: true }), `heading menu at ${width}×${height}`);
      }
      await source.click();
      await page.keyboard.type("题目");
      await page.getByRole("button", { name: "标题", exact: true }).click();
      await page.getByRole("menuitem", { name: /^标题 1/ }).click();
      await page.keyboard.type("！");
      assert.match(await source.innerText(), /^# 题目！/);
    } finally {
      await page.setViewportSize({ width: 1180, height: 760 });
    }
  });
});
