// The interface in a real browser (Debian's Chromium) against the program's own back end in
// the test host (qm-ui-host): the first run, locking and unlocking, the search palette and the
// trash, each session over its own vault file.
// Usage: node --test tests/browser/shell.test.mjs   (QM_UI_DIST = the built interface,
// QM_UI_HOST = the host program, QM_UI_ARTIFACTS = where the screenshots of the main views go)
import assert from "node:assert/strict";
import http from "node:http";
import path from "node:path";
import { describe, it } from "node:test";
import { gitWork, push } from "./git_remotes.mjs";
import { browserSuite, expectEventually, kTestPassword as kPassword, until } from "./host.mjs";
import { acrossSizesAndSchemes, assertReached, unreachedControls } from "./surface_reach.mjs";

const suite = browserSuite();
const { shot, unlockedSession } = suite;


const addItem = (host, itemType, data) => host.invoke("create_item", { itemType, data });
const repoWork = gitWork("qm-shell-repos-");

describe("first run", () => {
  it("says that the system keyring is waiting while it holds the new vault's key", async () => {
    const { host, open } = await suite.harness.session();
    const page = await open();
    await page.getByRole("heading", { name: "创建保险库" }).waitFor();
    await page.getByPlaceholder("至少 10 个字符").fill(kPassword);
    await page.getByPlaceholder("确认主密码").fill(kPassword);
    await host.holdKeyring(true);
    await page.getByRole("button", { name: "创建保险库" }).click();
    await page.getByText("正在等待系统密钥库…").waitFor();
    await expectEventually(() => page.getByRole("heading", { name: "保存恢复信息" }).count(), 0);
    await shot(page, "setup-keyring-waiting");
    await host.holdKeyring(false);
    await page.getByRole("heading", { name: "保存恢复信息" }).waitFor();
    await expectEventually(() => page.getByText("正在等待系统密钥库…").count(), 0);
    const status = await host.invoke("status");
    assert.equal(status.initialized, true);
    assert.equal(status.unlocked, true);
  });

  it("refuses short and mismatched passwords, creates the vault and gates the kit", async () => {
    const { host, open } = await suite.harness.session();
    const page = await open();
    await page.getByRole("heading", { name: "创建保险库" }).waitFor();
    await shot(page, "setup");

    const password = page.getByPlaceholder("至少 10 个字符");
    await password.fill("123456789");
    await page.getByPlaceholder("确认主密码").fill("123456789");
    await page.getByRole("button", { name: "创建保险库" }).click();
    await page.getByRole("alert").filter({ hasText: "主密码至少 10 个字符" }).waitFor();

    await password.fill("Abcdefgh1x");
    await page.getByText("还行").waitFor();
    await page.getByRole("button", { name: "创建保险库" }).click();
    await page.getByRole("alert").filter({ hasText: "两次输入的主密码不一致" }).waitFor();
    assert.equal((await host.invoke("status")).initialized, false);

    // Each field's error names what is wrong and goes as soon as that field changes.
    await page.getByPlaceholder("确认主密码").fill("Abcdefgh1x");
    await page.getByRole("alert").filter({ hasText: "两次输入的主密码不一致" }).waitFor({ state: "detached" });
    const email = page.getByPlaceholder("you@example.com");
    await email.fill("notanemail");
    await page.getByRole("button", { name: "创建保险库" }).click();
    await page.getByRole("alert").filter({ hasText: "邮箱格式不正确" }).waitFor();
    await expectEventually(() => email.getAttribute("aria-invalid"), "true");
    assert.equal((await host.invoke("status")).initialized, false);
    await email.fill("  dev@example.com  ");
    await page.getByRole("alert").filter({ hasText: "邮箱格式不正确" }).waitFor({ state: "detached" });
    await expectEventually(() => email.getAttribute("aria-invalid"), null);
    await page.getByRole("button", { name: "创建保险库" }).click();
    await page.getByRole("heading", { name: "保存恢复信息" }).waitFor();
    const status = await host.invoke("status");
    assert.equal(status.initialized, true);
    assert.equal(status.unlocked, true);
    await expectEventually(() => page.getByTestId("secret-key").innerText(), /^QM1-[0-9A-Z]{6}(-[0-9A-Z]{5}){4}$/);
    await expectEventually(() => page.getByTestId("recovery-code").innerText(), /^([0-9A-Z]{4}-){7}[0-9A-Z]{4}$/);

    // The kit stays through the back end's announcements and focus changes until it is saved.
    const start = page.getByRole("button", { name: "开始使用" });
    await expectEventually(() => start.isDisabled(), true);
    assert.ok((await host.record()).events.includes("vault-changed"));
    // The focus reloads the status; the kit is checked once that answer has been rendered.
    const reloaded = page.waitForResponse((answer) => answer.url().endsWith("/__qm/invoke/status"));
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await (await reloaded).finished();
    await page.evaluate(() => new Promise((rendered) => requestAnimationFrame(() => requestAnimationFrame(rendered))));
    await page.getByRole("heading", { name: "保存恢复信息" }).waitFor();
    await shot(page, "recovery-kit");

    // Squeezed to a few groups a line, the code breaks only between groups, on screen and in print.
    const groupLines = () =>
      page.getByTestId("recovery-code").evaluate((el) => {
        el.style.width = "11em";
        const tops = [];
        const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          for (let i = 0; i < node.data.length; i++) {
            const range = document.createRange();
            range.setStart(node, i);
            range.setEnd(node, i + 1);
            if (node.data[i] !== "-") tops.push(Math.round(range.getBoundingClientRect().top));
          }
        }
        const groups = [];
        for (let g = 0; g < tops.length / 4; g++) groups.push(new Set(tops.slice(g * 4, g * 4 + 4)).size);
        return { lines: new Set(tops).size, groups };
      });
    for (const media of ["screen", "print"]) {
      await page.emulateMedia({ media });
      const { lines, groups } = await groupLines();
      assert.ok(lines > 1, `${media}: the squeezed code should take several lines`);
      assert.deepEqual(groups, Array(8).fill(1), `${media}: a group broke across lines`);
    }
    await page.emulateMedia({ media: "screen" });
    await page.getByTestId("recovery-code").evaluate((el) => (el.style.width = ""));

    await page.getByRole("checkbox").click();
    await start.click();
    await page.getByRole("heading", { name: "概览" }).waitFor();
  });

  it("without a recovery code shows only the Secret Key", async () => {
    const { open } = await suite.harness.session();
    const page = await open();
    await page.getByPlaceholder("至少 10 个字符").fill("a long enough password");
    await page.getByPlaceholder("确认主密码").fill("a long enough password");
    await page.getByRole("switch").click();
    await page.getByRole("button", { name: "创建保险库" }).click();
    await page.getByTestId("secret-key").waitFor();
    await expectEventually(() => page.getByTestId("recovery-code").count(), 0);
  });
});

describe("lock and unlock", () => {
  it("locks from the status card, refuses a wrong password and unlocks with the right one", async () => {
    const { host, open } = await unlockedSession();
    const page = await open();
    await page.getByRole("heading", { name: "概览" }).waitFor();
    // The host has no biometric facility: the security card leaves that row out.
    assert.equal((await host.invoke("status")).biometric_supported, false);
    await page.getByText("剪贴板保护").waitFor();
    await expectEventually(() => page.getByText("Windows Hello", { exact: true }).count(), 0);
    const lock = page.getByRole("button", { name: "锁定（Ctrl+Shift+L）" });
    await lock.hover();
    await page.getByRole("tooltip").filter({ hasText: "锁定（Ctrl+Shift+L）" }).waitFor();
    await lock.click();
    await page.getByRole("heading", { name: "解锁保险库" }).waitFor();
    assert.equal((await host.invoke("status")).unlocked, false);
    await expectEventually(() => page.getByLabel("Secret Key").count(), 0);
    await shot(page, "unlock");

    const password = page.getByPlaceholder("输入你的主密码");
    await page.getByRole("button", { name: "解锁", exact: true }).click();
    await page.getByRole("alert").filter({ hasText: "请输入主密码" }).waitFor();
    await expectEventually(() => password.evaluate((el) => el === document.activeElement), true);
    await password.fill("not the password");
    await page.getByRole("alert").filter({ hasText: "请输入主密码" }).waitFor({ state: "detached" });
    await page.getByRole("button", { name: "解锁", exact: true }).click();
    await page.getByRole("alert").filter({ hasText: "主密码或 Secret Key 不正确" }).waitFor();
    await expectEventually(() => password.inputValue(), "not the password");
    await expectEventually(() => password.evaluate((el) => el === document.activeElement), true);
    assert.equal((await host.invoke("status")).unlocked, false);

    await password.fill(kPassword);
    await password.press("Enter");
    await page.getByRole("heading", { name: "概览" }).waitFor();
    assert.equal((await host.invoke("status")).unlocked, true);
  });
});

describe("lock and unlock after a restart", () => {
  it("asks for the Secret Key once the device's credential store no longer has it", async () => {
    // The host's credential store lives in its memory: a new host over the same data folder
    // is a device whose store lost the Secret Key.
    const first = await unlockedSession();
    await first.host.stop({ keepData: true });
    const { open } = await suite.harness.session({ data: first.host.data });
    const page = await open();
    await page.getByRole("heading", { name: "解锁保险库" }).waitFor();
    await page.getByPlaceholder("输入你的主密码").fill(kPassword);
    await page.getByRole("button", { name: "解锁", exact: true }).click();
    await page.getByText("本机没有保存 Secret Key，请输入恢复包上的 Secret Key").waitFor();
    const key = page.getByLabel("Secret Key");
    await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Secret Key");
    await key.fill(first.kit.secret_key);
    await page.getByRole("button", { name: "解锁", exact: true }).click();
    await page.getByRole("heading", { name: "概览" }).waitFor();
  });

  it("shows the compact unlock view in the panel window", async () => {
    const first = await unlockedSession();
    await first.host.invoke("lock");
    const page = await first.open("#/panel");
    await page.getByText("输入主密码继续").waitFor();
    await shot(page, "panel-unlock");
    await page.getByPlaceholder("主密码", { exact: true }).fill(kPassword);
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => !document.body.innerText.includes("输入主密码继续"));
    assert.equal((await first.host.invoke("status")).unlocked, true);
  });

  it("drops an open dialog when the vault locks from elsewhere and returns to the page on unlock", async () => {
    const { host, open } = await unlockedSession();
    const old = await addItem(host, "api_key", { name: "old key", key: "sk-0123456789abcdef" });
    await host.invoke("delete_item", { id: old.id });
    const page = await open();
    await page.getByRole("button", { name: /回收站/ }).click();
    await page.getByRole("button", { name: "彻底删除" }).click();
    await page.getByRole("dialog").waitFor();
    await host.invoke("lock");
    await page.getByRole("heading", { name: "解锁保险库" }).waitFor();
    await expectEventually(() => page.getByRole("dialog").count(), 0);

    // Unlocking goes back to the page the user was on.
    await page.getByPlaceholder("输入你的主密码").fill(kPassword);
    await page.getByRole("button", { name: "解锁", exact: true }).click();
    await page.getByRole("heading", { name: "回收站" }).waitFor();
    await expectEventually(() => page.getByRole("heading", { name: "概览" }).count(), 0);
  });
});

describe("shell", () => {
  it("shows counts and expiring keys and opens items from the search palette", async () => {
    const { host, open } = await unlockedSession();
    await addItem(host, "api_key", { name: "openai/prod", key: "sk-proj-0123456789abcd", expires_at: "2020-01-01" });
    for (let i = 0; i < 30; i++) await addItem(host, "api_key", { name: `match key ${i}`, key: `sk-${i}-aaaaaaaaaaaaaa`, tags: ["bulk"] });
    await addItem(host, "note", { title: "match deploy notes", format: "plain", body: "steps" });
    const page = await open();
    await page.getByRole("heading", { name: "已过期" }).waitFor();
    const keysEntry = page.getByRole("button", { name: /^API Keys/ });
    await expectEventually(() => keysEntry.innerText(), /31/);
    await shot(page, "overview");

    await page.keyboard.press("Control+K");
    const search = page.getByRole("dialog").getByRole("textbox");
    await search.fill("match");
    // 31 items match; the palette lists the first 30.
    await page.waitForFunction(() => document.querySelectorAll('[role="option"]').length === 30);
    await shot(page, "search");
    await page.keyboard.press("Escape");

    await page.keyboard.press("Control+K");
    // Enter straight after typing opens the first match of what was typed, never a row of
    // the answer to the empty query that was still on screen.
    await search.fill("deploy");
    await page.keyboard.press("Enter");
    await page.getByRole("heading", { name: "笔记" }).waitFor();

    await page.keyboard.press("Control+K");
    await search.fill("nothing like this");
    await page.getByText("没有匹配的条目").waitFor();
    await page.keyboard.press("Enter");
    await page.getByText("没有匹配的条目").waitFor();
    await page.keyboard.press("Escape");
  });

  it("opens the search palette's results by mouse, each row the item it names", async () => {
    const { host, open } = await unlockedSession();
    const items = [
      ["API Keys", "mouse/prod"],
      ["笔记", "mouse deploy notes"],
      ["API Keys", "mouse/staging"],
    ];
    await addItem(host, "api_key", { name: items[0][1], key: "sk-mouse-0000111122223333" });
    await addItem(host, "note", { title: items[1][1], format: "plain", body: "steps" });
    await addItem(host, "api_key", { name: items[2][1], key: "sk-mouse-4444555566667777" });
    // One more item that does not match: three rows are the answer to what was typed.
    await addItem(host, "note", { title: "keyboard layout", format: "plain", body: "qwerty" });
    const page = await open();
    await page.getByRole("button", { name: /^API Keys/ }).waitFor();
    const palette = page.getByRole("dialog");
    let turn = 0;
    await acrossSizesAndSchemes(page, async (where) => {
      await page.keyboard.press("Control+K");
      await palette.getByRole("textbox").fill("mouse");
      const rows = palette.getByRole("option");
      await page.waitForFunction(() => document.querySelectorAll('[role="option"]').length === 3);
      assertReached(await unreachedControls(page), `the palette at ${where}`);
      // Each turn clicks another of the three rows.
      const [section, name] = items[turn++ % items.length];
      await rows.filter({ hasText: name }).click();
      await palette.waitFor({ state: "detached" });
      await page.locator(".item-detail").getByRole("heading", { name }).waitFor();
      await page.getByRole("heading", { name: new RegExp(`^${section}`) }).first().waitFor();
    });
  });

  it("counts the repositories shown on this device and marks new commits", async () => {
    const { host, open } = await unlockedSession();
    const api = repoWork.remote("api");
    const ids = [];
    for (const [name, url] of [["api", api.url], ["web", repoWork.remote("web").url], ["old", "https://example.invalid/old.git"]])
      ids.push((await addItem(host, "git_repo", { name, url })).id);
    await host.invoke("repo_run", { op: "clone", ids: ids.slice(0, 2), root: path.join(repoWork.work, "code") });
    await host.invoke("repo_set_local", { id: ids[2], localPath: null, autoPull: null, hidden: true });
    const page = await open();
    const reposEntry = page.getByRole("button", { name: /^仓库/ });
    await reposEntry.locator(".nav-count").getByText("2", { exact: true }).waitFor();
    await expectEventually(() => reposEntry.locator(".dot-blue").count(), 0);

    // A fetch that brings a commit marks the entry; hiding that repository takes the mark away.
    push(api.author, "second\n");
    await host.invoke("repo_run", { op: "fetch", ids: null, root: null });
    await reposEntry.locator(".dot-blue").waitFor();
    await host.invoke("repo_set_local", { id: ids[0], localPath: null, autoPull: null, hidden: true });
    await reposEntry.locator(".nav-count").getByText("1", { exact: true }).waitFor();
    await until(async () => (await reposEntry.locator(".dot-blue").count()) === 0);
  });

  it("restores and purges items in the trash", async () => {
    const { host, open } = await unlockedSession({ colorScheme: "dark" });
    const keep = await addItem(host, "api_key", { name: "keep me", key: "sk-0123456789abcdef" });
    const drop = await addItem(host, "note", { title: "drop me", format: "plain" });
    const page = await open();
    await page.getByRole("heading", { name: "概览" }).waitFor();
    await host.invoke("delete_item", { id: keep.id });
    await host.invoke("delete_item", { id: drop.id });
    await page.getByRole("button", { name: /回收站/ }).click();
    await page.getByText("笔记 · 删除于 刚刚").waitFor();
    await shot(page, "trash-dark");

    const row = (title) => page.locator(".list-row").filter({ hasText: title });
    await row("keep me").getByRole("button", { name: "恢复" }).click();
    await page.getByText("已恢复 keep me").waitFor();
    await row("keep me").waitFor({ state: "detached" });
    const listed = await host.invoke("list_items", { itemType: null });
    assert.ok(JSON.stringify(listed).includes("keep me"));

    await row("drop me").getByRole("button", { name: "彻底删除" }).click();
    await page.getByRole("dialog").getByText("彻底删除「drop me」？").waitFor();
    await page.getByRole("dialog").getByRole("button", { name: "彻底删除" }).click();
    await page.getByText("已彻底删除").waitFor();
    await page.getByText("回收站是空的").waitFor();
    assert.deepEqual(await host.invoke("list_trash"), []);
  });
});

// The status of a GET whose target goes to the host unchanged.
const rawStatus = (host, target) =>
  new Promise((resolve, reject) => {
    const url = new URL(host.origin);
    const request = http.get({ host: url.hostname, port: url.port, path: target, headers: host.headers }, (r) => {
      r.resume();
      resolve(r.statusCode);
    });
    request.on("error", reject);
  });

describe("test host", () => {
  it("answers only requests that carry the run's key, for its own files", async () => {
    const { host } = await suite.harness.session();
    const status = (url, headers = host.headers, method = "GET") =>
      fetch(url, { method, headers }).then((r) => r.status);
    assert.equal(await status(`${host.origin}/index.html`), 200);
    assert.equal(await status(`${host.origin}/index.html`, {}), 403);
    assert.equal(await status(`${host.origin}/index.html`, { "x-qm-key": "0".repeat(64) }), 403);
    assert.equal(await status(`${host.origin}/__qm/invoke/status`, {}, "POST"), 403);
    assert.equal(await status(`${host.origin}/__qm/record`, { "x-qm-key": host.key.slice(1) }), 403);
    // Sent as written: fetch would resolve the dots before sending.
    for (const target of ["/../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd", "/assets/%2e%2e/%2e%2e/%2e%2e/etc/passwd"])
      assert.equal(await rawStatus(host, target), 404, target);
    await assert.rejects(host.invoke("no_such_command"), (e) => e === "Command no_such_command not found");
  });
});
