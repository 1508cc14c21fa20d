// The eleven pages of the sidebar with items in them, one open dialog on each (and the trash's
// delete confirmation), the search palette and the quick panel, checked by the accessibility
// engine (axe-core) in a real browser against the test host's back end at the window's minimum
// size and its default one, light and dark: no critical or serious violation of the WCAG 2 A
// and AA rules; a failure lists the rule, the view and the element.
// Usage: node --test tests/browser/accessibility_pages.test.mjs   (QM_UI_DIST, QM_UI_HOST,
// QM_UI_ARTIFACTS, QM_TEST_ACCOUNT_SERVER, QM_TEST_QUOTA_SERVER as for the other browser files)
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { after, before, describe, it } from "node:test";
import { checker as axeChecker } from "./axe_check.mjs";
import { git, gitWork } from "./git_remotes.mjs";
import { browserSuite, kTestPassword, startAccountServer } from "./host.mjs";

const suite = browserSuite();
const { shot, unlockedSession } = suite;
const checker = (page) => axeChecker(page, shot);
const { work, remote } = gitWork("qm-a11y-");
const files = mkdtempSync(path.join(os.tmpdir(), "qm-a11y-files-"));
after(() => rmSync(files, { recursive: true, force: true }));

describe("accessibility of the pages", () => {
  it("holds on every page, in a dialog of each and in the search palette", async () => {
    const { host, open } = await unlockedSession(quotaOptions());
    await seed(host);
    const page = await open();
    const { check, done } = checker(page);
    const dialog = page.getByRole("dialog");
    const closeDialog = async () => {
      await page.keyboard.press("Escape");
      await dialog.waitFor({ state: "detached" });
    };
    const goTo = async (label) => {
      await page.getByRole("button", { name: new RegExp(`^${label}`) }).click();
      await page.getByRole("heading", { name: new RegExp(`^${label}`) }).first().waitFor();
    };

    await page.getByRole("heading", { name: "已过期" }).waitFor();
    await check("overview");
    await page.keyboard.press("Control+K");
    await dialog.getByRole("textbox").fill("o");
    await dialog.getByRole("option").first().waitFor();
    await check("search palette");
    await closeDialog();

    await goTo("API Keys");
    await page.locator(".item-row").filter({ hasText: "openai/prod" }).click();
    await page.locator(".item-detail").getByRole("heading", { name: "openai/prod" }).waitFor();
    await check("API keys");
    await page.getByRole("button", { name: "环境变量" }).click();
    await dialog.waitFor();
    await check("API keys: environment export");
    await closeDialog();

    await goTo("私钥");
    await page.getByText("deploy key").first().click();
    await check("SSH keys");
    await page.getByRole("button", { name: "生成新私钥" }).first().click();
    await dialog.waitFor();
    await check("SSH keys: generate");
    await closeDialog();

    await goTo("笔记");
    await page.locator(".item-row").filter({ hasText: "家里路由器" }).click();
    await page.locator(".entry-row").first().waitFor();
    await check("notes: password list");
    await page.getByRole("button", { name: "添加账号" }).first().click();
    await dialog.waitFor();
    await check("notes: account editor");
    await closeDialog();
    await page.locator(".item-row").filter({ hasText: "deploy steps" }).click();
    await page.locator(".item-detail").getByRole("heading", { name: "deploy steps" }).waitFor();
    await check("notes: note");

    await goTo("文件保险箱");
    await page.getByText("notes.txt").first().click();
    await page.locator(".file-detail").waitFor();
    await check("files");
    await host.drag("drop", [path.join(files, "handbook.txt")]);
    await dialog.getByText("handbook.txt").waitFor();
    await check("files: import");
    await closeDialog();

    await goTo("仓库");
    await page.locator('.repo-row[data-repo="app"]').waitFor();
    await check("repositories");
    await page.getByRole("button", { name: "添加", exact: true }).click();
    await page.getByRole("menuitem", { name: "添加仓库" }).click();
    await dialog.waitFor();
    await check("repositories: editor");
    await closeDialog();

    await goTo("AI 余量");
    await page.locator(".quota-card").filter({ hasText: "DeepSeek" }).getByText("余量不足").waitFor();
    await check("AI quota");
    await page.getByRole("button", { name: "添加订阅" }).first().click();
    await dialog.waitFor();
    await check("AI quota: editor");
    await closeDialog();

    await goTo("Web Apps");
    await page.getByText("GitHub").first().waitFor();
    await check("web apps");
    await page.getByRole("button", { name: "添加 Web App" }).first().click();
    await dialog.waitFor();
    await check("web apps: editor");
    await closeDialog();

    await goTo("回收站");
    await page.getByText("old note").waitFor();
    await check("trash");
    await page.locator(".list-row").filter({ hasText: "old note" }).getByRole("button", { name: "彻底删除" }).click();
    await dialog.waitFor();
    await check("trash: delete confirmation");
    await closeDialog();

    await goTo("同步与设备");
    await check("sync, not connected");
    await host.invoke("sync_connect", { email: "dev@example.test", password: kTestPassword, inviteCode: null, mode: "register" });
    await page.getByRole("button", { name: "断开" }).click();
    await dialog.waitFor();
    await check("sync: disconnect confirmation");
    await closeDialog();
    await check("sync, connected");

    await goTo("设置");
    await check("settings");
    // The settings open no dialog of their own; the about page's danger zone does.
    await page.getByText("关于 Quivermarsh").click();
    await page.getByRole("button", { name: "高级" }).click();
    await check("about");
    await page.getByRole("button", { name: "清除本机数据…" }).click();
    await dialog.waitFor();
    await check("about: clear data");
    await closeDialog();
    done();
  });


  it("holds in the quick panel", async () => {
    const { host, open } = await unlockedSession(quotaOptions());
    await seed(host);
    const page = await open("#/panel");
    const { check, done } = checker(page);
    await page.locator(".panel-row").filter({ hasText: "openai/prod" }).waitFor();
    await check("quick panel");
    done();
  });

});

let accounts = null;
let quota = null;
before(async () => {
  accounts = await startAccountServer();
  const program = process.env.QM_TEST_QUOTA_SERVER ?? path.resolve("../build/quota/tests/qm-test-quota-server");
  const child = spawn(program, [], { stdio: ["pipe", "pipe", "inherit"] });
  quota = { child, ...JSON.parse(await new Promise((resolve) => createInterface({ input: child.stdout }).once("line", resolve))) };
  // A DeepSeek balance below the subscription's alert threshold.
  const answer = { path: "/user/balance", status: 200, body: JSON.stringify({ balance_infos: [{ currency: "CNY", total_balance: "5.5" }] }) };
  child.stdin.write(JSON.stringify(answer) + "\n");
});
after(async () => {
  quota?.child.stdin.end();
  await accounts?.stop();
});

// The host's options that point it at the test account and quota servers.
const quotaOptions = () => ({
  env: { QM_SERVER_URL: accounts.url },
  args: ["--quota-port", String(quota.port), "--quota-ca", quota.ca],
});

let seeded = 0;
// Items on every page: API keys (one expired), an SSH key, a password list and a note, a file,
// repositories (one cloned with real git), a DeepSeek subscription, a web app and an item in the
// trash.
async function seed(host) {
  const add = (itemType, data) => host.invoke("create_item", { itemType, data });
  const deepseek = await add("api_key", { name: "deepseek", key: "sk-ds-0000111122223333", provider: "deepseek", env_name: "DEEPSEEK_API_KEY" });
  await add("api_key", { name: "openai/prod", key: "sk-proj-0123456789abcdWXYZ", provider: "openai", tags: ["work"], expires_at: "2020-01-01" });
  await host.invoke("ssh_generate", { name: "deploy key", comment: null, groupId: null });
  const list = await add("note", { title: "家里路由器", format: "password_list" });
  for (const [title, username] of [["Admin", "admin"], ["NAS", "root"]])
    await host.invoke("note_entry_save", {
      id: list.id,
      entry: { id: null, title, username, url: "https://router.example.com", notes: "" },
      password: { kind: "manual", value: `${username}-pass` },
    });
  await add("note", { title: "deploy steps", format: "markdown", body: "# Deploy\n\n1. build\n2. ship" });
  writeFileSync(path.join(files, "handbook.txt"), "the handbook\n");
  writeFileSync(path.join(files, "notes.txt"), "some notes\n");
  execFileSync("convert", ["-size", "64x48", "gradient:steelblue-white", path.join(files, "photo.jpg")]);
  await host.invoke("file_import", {
    paths: [path.join(files, "notes.txt"), path.join(files, "photo.jpg")],
    options: { category: null, sensitive: false, strip_metadata: false, compress: false, tags: [] },
  });
  const name = `app-${++seeded}`;
  const { url, bare } = remote(name);
  const clone = path.join(work, name);
  git(work, "clone", "-q", bare, clone);
  const repo = await add("git_repo", { name: "app", url });
  await host.invoke("repo_set_local", { id: repo.id, localPath: clone, autoPull: null, hidden: null });
  await add("git_repo", { name: "lib", url: "git@example.com:team/lib.git" });
  await add("ai_subscription", { name: "DeepSeek", provider: "deepseek", credential_ref: deepseek.id, alert_threshold: 10 });
  await host.invoke("webapp_save", { id: null, name: "GitHub", url: "https://github.com" });
  const gone = await add("note", { title: "old note", format: "plain", body: "gone" });
  await host.invoke("delete_item", { id: gone.id });
}
