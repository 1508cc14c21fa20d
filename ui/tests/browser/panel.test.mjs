// The quick panel window in a real browser against the test host's back end: the search over
// keys, notes and password-list accounts, the keyboard's copy and reveal with the page clock
// (the copies seen on the host's clipboard), the quota tab, the web-app row and locking from the
// footer; the repositories (cloned with real git) opened and pulled from their rows, the keys and
// the footer, and the files previewed; screenshots light and dark.
// Usage: node --test tests/browser/panel.test.mjs   (QM_UI_DIST, QM_UI_HOST, QM_UI_ARTIFACTS as
// for the other browser files)
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { describe, it } from "node:test";
import { gitWork, push } from "./git_remotes.mjs";
import { browserSuite, expectEventually, until } from "./host.mjs";

const suite = browserSuite();
const { shot, unlockedSession } = suite;

const kOpenAiKey = "sk-proj-0123456789abcdWXYZ";
const repoWork = gitWork("qm-panel-repos-");


async function prepare(host) {
  await host.invoke("create_item", { itemType: "api_key", data: { name: "openai/prod", key: kOpenAiKey, provider: "openai" } });
  await host.invoke("create_item", { itemType: "api_key", data: { name: "deepseek", key: "sk-ds-0000111122223333" } });
  const list = await host.invoke("create_item", { itemType: "note", data: { title: "家里路由器", format: "password_list" } });
  const accounts = [
    { title: "Admin", username: "admin", url: "http://192.168.1.1", password: "router-pass-1" },
    { title: "Guest wifi", username: "", url: "", password: "guest-pass-2" },
    { title: "NAS", username: "root", url: "https://nas.local", password: "nas-pass-3" },
  ];
  for (const a of accounts)
    await host.invoke("note_entry_save", {
      id: list.id,
      entry: { id: null, title: a.title, username: a.username, url: a.url, notes: "" },
      password: { kind: "manual", value: a.password },
    });
  await host.invoke("webapp_save", { id: null, name: "GitHub", url: "https://github.com" });
}

describe("quick panel", () => {
  it("finds keys and accounts and copies or reveals them from the keyboard", async () => {
    const { host, open } = await unlockedSession();
    await prepare(host);
    await (await open("#/panel")).clock.install();
    const page = await open("#/panel");
    await page.setViewportSize({ width: 380, height: 560 });
    const search = page.getByLabel("搜索", { exact: true });
    await page.locator(".panel-row").filter({ hasText: "openai/prod" }).waitFor();
    await expectEventually(() => page.evaluate(() => document.activeElement?.getAttribute("aria-label")), "搜索");
    await expectEventually(() => page.locator(".panel-row").count(), 2, "the Keys tab lists the API keys");
    await page.getByText("GitHub").waitFor();
    for (const scheme of ["light", "dark"]) {
      await page.emulateMedia({ colorScheme: scheme });
      await shot(page, `panel-keys-${scheme}`);
    }
    await page.emulateMedia({ colorScheme: "light" });

    // Enter copies the selected key's secret; the copy lands on the clipboard through the back end.
    const first = (await page.locator(".panel-row .panel-row-title").first().innerText()).trim();
    await page.keyboard.press("Enter");
    await page.getByText("已复制，稍后自动清空剪贴板").waitFor();
    await until(async () => (await host.record()).clipboard !== null);
    const expected = first.startsWith("openai") ? kOpenAiKey : "sk-ds-0000111122223333";
    assert.equal((await host.record()).clipboard, expected);

    // Ctrl+R shows the value in the row for ten seconds.
    await page.keyboard.press("Control+r");
    await page.locator(".panel-row.selected .panel-row-sub.mono").filter({ hasText: expected }).waitFor();
    await page.clock.fastForward(10_500);
    await page.locator(".panel-row-sub.mono").waitFor({ state: "detached" });

    // Searching the list's title lists all its accounts under its header.
    await search.fill("路由器");
    await page.getByText("搜索全部 · 1 个结果").waitFor();
    await page.getByText("· 3 个账号").waitFor();
    await expectEventually(() => page.locator(".panel-row.account").count(), 3);
    await shot(page, "panel-accounts");
    // A word of one account only lists that account.
    await search.fill("nas");
    await until(async () => (await page.locator(".panel-row.account").count()) === 1);
    await page.locator(".panel-row.account").filter({ hasText: "NAS" }).waitFor();
    await page.keyboard.press("Enter");
    await until(async () => (await host.record()).clipboard === "nas-pass-3");
    await page.keyboard.press("Control+Shift+C");
    await page.getByText("已复制账号").waitFor();
    await until(async () => (await host.record()).clipboard === "root");
    await page.keyboard.press("Control+r");
    await page.locator(".panel-row.selected .panel-row-sub.mono").filter({ hasText: "nas-pass-3" }).waitFor();
    await page.keyboard.press("Control+r");
    await page.locator(".panel-row-sub.mono").waitFor({ state: "detached" });

    // An account without a user name says so instead of copying.
    await search.fill("guest");
    await page.locator(".panel-row.account").filter({ hasText: "Guest wifi" }).waitFor();
    await page.keyboard.press("Control+Shift+C");
    await page.getByText("这个账号没有填写用户名").waitFor();

    // Ctrl+3 shows the subscriptions and clears the text.
    await page.keyboard.press("Control+3");
    await page.getByText("还没有订阅").waitFor();
    await expectEventually(() => search.inputValue(), "");
    await page.keyboard.press("Control+1");
    await page.locator(".panel-row").filter({ hasText: "deepseek" }).waitFor();

    // Ctrl+5 opens the first web app.
    await page.keyboard.press("Control+5");
    await until(async () => (await host.record()).webappWindowVisible);

    // The footer's lock button locks the vault; the panel then asks for the password.
    await page.getByRole("button", { name: "锁定" }).click();
    await page.getByRole("heading", { name: "解锁保险库" }).waitFor();
    assert.equal((await host.invoke("status")).unlocked, false);
  });

  it("opens and pulls repositories and previews files from their tabs", async () => {
    const { host, open } = await unlockedSession();
    const api = repoWork.remote("api");
    const web = repoWork.remote("web");
    const root = path.join(repoWork.work, "code");
    const repoIds = {};
    for (const [name, url] of [["api", api.url], ["web", web.url], ["old", "https://example.invalid/old.git"], ["docs", "https://example.invalid/docs.git"]])
      repoIds[name] = (await host.invoke("create_item", { itemType: "git_repo", data: { name, url } })).id;
    await host.invoke("repo_run", { op: "clone", ids: [repoIds.api, repoIds.web], root });
    await host.invoke("repo_set_local", { id: repoIds.old, localPath: null, autoPull: null, hidden: true });

    const page = await open("#/panel");
    await page.setViewportSize({ width: 380, height: 560 });
    const rowOf = (kind, name) => page.locator(`.panel-row.${kind}`).filter({ hasText: name });
    const foot = page.locator(".quick-foot");
    const toastOf = (text) => page.locator("[data-sonner-toast]").filter({ hasText: text });
    const toastsGone = () => until(async () => (await page.locator("[data-sonner-toast]").count()) === 0);

    // The 仓库 tab lists the repositories shown on this device, each cloned one with its branch
    // and folder; the one not cloned shows its state instead of buttons.
    // The panel takes its keys once it has mounted, which a loaded machine can leave until after
    // the page has loaded: the key is pressed until the 仓库 tab is the one shown.
    const repoTab = page.getByRole("tab", { name: "仓库" });
    await until(async () => {
      await page.keyboard.press("Control+2");
      return (await repoTab.getAttribute("aria-selected")) === "true";
    });
    await rowOf("repo", "api").getByText(`main · ${path.join(root, "api")}`).waitFor();
    await rowOf("repo", "docs").getByText("未 clone").waitFor();
    await expectEventually(() => page.locator(".panel-row.repo").count(), 3, "the hidden repository is not listed");
    await expectEventually(() => rowOf("repo", "docs").locator(".panel-row-btns").count(), 0);
    await foot.getByText("终端").waitFor();

    // Enter opens the selected repository in the editor, Ctrl+T in the terminal; a repository
    // not cloned here still asks, and the back end's answer is shown.
    await rowOf("repo", "api").locator(".panel-row-title").click();
    await page.keyboard.press("Enter");
    await until(async () => (await host.record()).opened.at(-1) === path.join(root, "api"));
    await page.keyboard.press("Control+t");
    await until(async () => (await host.record()).opened.length === 2);
    assert.match((await host.record()).opened[1], /terminal|xterm/);
    await rowOf("repo", "docs").locator(".panel-row-title").click();
    await page.keyboard.press("Enter");
    await toastOf("本机还没有 clone 这个仓库").waitFor();

    // A commit that a fetch brings is counted in the footer; the row's Pull takes it in.
    push(api.author, "second\n");
    await host.invoke("repo_run", { op: "fetch", ids: null, root: null });
    await foot.getByText("1 个仓库有更新").waitFor();
    await rowOf("repo", "api").locator(".repo-behind").waitFor();
    await toastsGone();
    for (const scheme of ["light", "dark"]) {
      await page.emulateMedia({ colorScheme: scheme });
      await rowOf("repo", "api").hover();
      await shot(page, `panel-repos-${scheme}`);
    }
    await page.emulateMedia({ colorScheme: "light" });
    await rowOf("repo", "api").getByRole("button", { name: "Pull" }).click();
    await rowOf("repo", "api").locator(".repo-behind").waitFor({ state: "detached" });
    await foot.getByText("终端").waitFor();

    // "全部 Pull" pulls every clone as one batch and tells its summary.
    push(web.author, "second\n");
    await host.invoke("repo_run", { op: "fetch", ids: null, root: null });
    await foot.getByText("1 个仓库有更新").waitFor();
    await foot.getByRole("button", { name: "全部 Pull" }).click();
    await toastOf(/^Pull 完成：更新 1/).waitFor();
    await foot.getByText("终端").waitFor();

    // The 文件 tab: empty, then the imported files; Enter previews the selected one.
    await page.keyboard.press("Control+4");
    await page.getByText("还没有文件").waitFor();
    const handbook = path.join(repoWork.work, "handbook.txt");
    const passport = path.join(repoWork.work, "passport.txt");
    writeFileSync(handbook, "release steps\n");
    writeFileSync(passport, "number 123\n");
    const options = (sensitive) => ({ category: null, sensitive, strip_metadata: true, compress: false, tags: [] });
    const [plain] = await host.invoke("file_import", { paths: [handbook], options: options(false) });
    await host.invoke("file_import", { paths: [passport], options: options(true) });
    await rowOf("file", "handbook.txt").waitFor();
    await rowOf("file", "passport.txt").getByLabel("高敏感").waitFor();
    await expectEventually(() => rowOf("file", "handbook.txt").getByLabel("高敏感").count(), 0);
    await expectEventually(() => rowOf("file", "handbook.txt").locator(".panel-row-sub").innerText(), / · 14 B$/);
    await toastsGone();
    for (const scheme of ["light", "dark"]) {
      await page.emulateMedia({ colorScheme: scheme });
      await shot(page, `panel-files-${scheme}`);
    }
    await page.emulateMedia({ colorScheme: "light" });
    await rowOf("file", "handbook.txt").locator(".panel-row-title").click();
    await page.keyboard.press("Enter");
    await until(async () => (await host.record()).previewsOpened.length === 1);
    assert.deepEqual((await host.record()).previewsOpened, [plain.id]);

    // A search spans every type: repositories and files come with their own rows.
    await page.getByLabel("搜索", { exact: true }).fill("api");
    await rowOf("repo", "api").waitFor();
    await page.getByText(/^搜索全部 · \d+ 个结果$/).waitFor();
  });

  it("welcomes before the first vault", async () => {
    const { host, open } = await suite.harness.session();
    const page = await open("#/panel");
    await page.setViewportSize({ width: 380, height: 560 });
    await page.getByRole("heading", { name: "欢迎使用 Quivermarsh" }).waitFor();
    await page.getByRole("button", { name: "打开主窗口" }).click();
    await until(async () => (await host.record()).mainWindowShown > 0);
    await shot(page, "panel-welcome");
  });
});
