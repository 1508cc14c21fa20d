// The settings and about pages in a real browser against the test host's back end: a stored
// value outside the offered choices, shortcuts recorded and refused, the Secret Key shown and
// hidden again by the page clock, the master-password checks, launch at login, the file cache's
// totals and clearing; the about page's copied version line and opened folder, and both
// destructive dialogs, the account deletion against the test account server.
// Usage: node --test tests/browser/settings.test.mjs   (QM_UI_DIST, QM_UI_HOST, QM_UI_ARTIFACTS
// as for the other browser files; QM_TEST_ACCOUNT_SERVER = the test account server program)
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { after, before, describe, it } from "node:test";
import { browserSuite, expectEventually, kTestPassword, until } from "./host.mjs";

const suite = browserSuite();
const { shot, shots, unlockedSession } = suite;

const kEmail = "owner@example.test";
const serverProgram =
  process.env.QM_TEST_ACCOUNT_SERVER ?? path.resolve("../build/tests/qm-test-account-server");
let server;

before(async () => {
  const child = spawn(serverProgram, ["--account", kEmail, kTestPassword], { stdio: ["pipe", "pipe", "inherit"] });
  const line = await new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).once("line", resolve);
    child.once("exit", (code) => reject(new Error(`account server ended with ${code} before listening`)));
  });
  server = { child, ...JSON.parse(line) };
});
after(async () => {
  if (!server || server.child.exitCode !== null) return;
  const ended = new Promise((resolve) => server.child.once("exit", resolve));
  server.child.stdin.end();
  assert.equal(await ended, 0, "the account server saw no protocol breach");
});

const section = (page, title) => page.getByRole("region", { name: title, exact: true });
const toast = (page, text) => page.locator(".toast").filter({ hasText: text }).first();

async function openSettings(page) {
  await page.getByRole("button", { name: /^设置/ }).click();
  await page.getByRole("heading", { name: "设置" }).waitFor();
}

describe("settings page", () => {
  it("shows stored values outside the choices and saves each control alone", async () => {
    const { host, open } = await unlockedSession();
    await host.invoke("update_settings_cmd", { patch: { auto_lock_minutes: 240, quota_renew_days: 0 } });
    const page = await open();
    await openSettings(page);

    const lock = section(page, "自动锁定").getByRole("radio");
    await expectEventually(() => lock.allInnerTexts(), ["1分钟", "5分钟", "15分钟", "30分钟", "60分钟", "240分钟"]);
    await expectEventually(() => lock.nth(5).getAttribute("aria-checked"), "true");
    const renew = section(page, "AI 余量").getByRole("radio", { name: "关闭" });
    await expectEventually(() => renew.getAttribute("aria-checked"), "true");

    await lock.nth(1).click();
    await toast(page, "已保存").waitFor();
    assert.equal((await host.invoke("get_settings")).auto_lock_minutes, 5);
    // The extra option goes once the stored value is one of the list.
    await expectEventually(() => lock.count(), 5);

    await page.locator(".toast").first().waitFor({ state: "detached" });
    await section(page, "文件保险箱").getByRole("switch").click();
    await toast(page, "已保存").waitFor();
    assert.equal((await host.invoke("get_settings")).file_strip_metadata, false);

    // The repositories' rows: the root under the home folder, the git found, a batch width saved.
    const repos = section(page, "仓库");
    await repos.getByText(/^git$/).waitFor();
    await expectEventually(() => repos.getByText("未找到").count(), 0, "the test machine has git");
    await page.locator(".toast").first().waitFor({ state: "detached" });
    await repos.getByRole("radio", { name: "8个" }).click();
    await toast(page, "已保存").waitFor();
    assert.equal((await host.invoke("get_settings")).repo_concurrency, 8);

    // The root is chosen in the folder dialog, starting at the current one; a cancelled pick
    // changes nothing, and "恢复默认" goes back to the default root.
    const rootRow = repos.locator(".settings-row").filter({ hasText: "默认根目录" });
    const defaultRoot = await rootRow.locator(".settings-value").innerText();
    const chosen = mkdtempSync(path.join(os.tmpdir(), "qm-settings-root-"));
    await host.answerDialog({ paths: [chosen] });
    await page.locator(".toast").first().waitFor({ state: "detached" });
    await rootRow.getByRole("button", { name: "更改…" }).click();
    await toast(page, "已保存").waitFor();
    assert.equal((await host.invoke("get_settings")).repo_root, chosen);
    await rootRow.locator(".settings-value").getByText(chosen, { exact: true }).waitFor();
    const picks = (await host.record()).dialogs.filter((d) => d.title === "选择仓库根目录");
    assert.equal(picks.length, 1);
    await host.answerDialog({ paths: [] });
    await rootRow.getByRole("button", { name: "更改…" }).click();
    await until(async () => (await host.record()).dialogs.filter((d) => d.title === "选择仓库根目录").length === 2);
    assert.equal((await host.record()).dialogs.at(-1).startFolder, chosen, "the pick starts at the current root");
    assert.equal((await host.invoke("get_settings")).repo_root, chosen);
    await page.locator(".toast").first().waitFor({ state: "detached" });
    await rootRow.getByRole("button", { name: "恢复默认" }).click();
    await toast(page, "已保存").waitFor();
    assert.equal((await host.invoke("get_settings")).repo_root ?? null, null);
    await rootRow.locator(".settings-value").getByText(defaultRoot, { exact: true }).waitFor();

    // The secret files' rows: automatic sync switched off, the patterns typed with both commas
    // and stray spaces saved trimmed, and the default list back.
    await page.locator(".toast").first().waitFor({ state: "detached" });
    await repos.getByRole("switch", { name: "密档自动同步" }).click();
    await toast(page, "已保存").waitFor();
    assert.equal((await host.invoke("get_settings")).secret_auto, false);
    const patterns = repos.getByRole("textbox", { name: "密档候选文件" });
    await expectEventually(() => patterns.inputValue(), (await host.invoke("get_settings")).secret_patterns.join(", "));
    await page.locator(".toast").first().waitFor({ state: "detached" });
    await patterns.fill(" .env ，*.pem,  secrets/*.json ");
    await patterns.press("Enter");
    await toast(page, "已保存").waitFor();
    assert.deepEqual((await host.invoke("get_settings")).secret_patterns, [".env", "*.pem", "secrets/*.json"]);
    const shownPatterns = (text) =>
      page.waitForFunction((t) => document.querySelector('input[aria-label="密档候选文件"]')?.value === t, text);
    await shownPatterns(".env, *.pem, secrets/*.json");
    await page.locator(".toast").first().waitFor({ state: "detached" });
    await repos.getByRole("button", { name: "恢复默认" }).click();
    await toast(page, "已保存").waitFor();
    const defaults = (await host.invoke("get_settings")).secret_patterns;
    assert.ok(defaults.includes(".env.*") && defaults.length > 3, "the default list is back");
    await shownPatterns(defaults.join(", "));

    // Windows Hello has no counterpart here: the page offers no quick unlock at all.
    await section(page, "剪贴板").waitFor();
    await expectEventually(() => section(page, "快速解锁").count(), 0);
    await expectEventually(() => page.getByText(/Windows Hello/).count(), 0);
    await shots(page, "settings");
  });

  it("shows what the file cache holds against its limit and clears it", async () => {
    const { host, open } = await unlockedSession();
    const dir = mkdtempSync(path.join(os.tmpdir(), "qm-cache-"));
    const text = path.join(dir, "notes.txt");
    writeFileSync(text, "x".repeat(200_000));
    await host.invoke("file_import", {
      paths: [text],
      options: { category: null, sensitive: false, strip_metadata: true, compress: false, tags: [] },
    });
    const page = await open();
    await openSettings(page);
    const files = section(page, "文件保险箱");
    // The imported original waits for upload, with its thumbnail beside it; nothing of it may
    // be evicted.
    const pending = files.getByText(/^待上传 \d/);
    await pending.waitFor();
    const held = await pending.innerText();
    assert.notEqual(held, "待上传 0 B");
    await files.getByText("原文件缓存 0 B").waitFor();
    // The bar's tooltip names the limit, read again whenever the limit changes.
    const limitShown = async (text) => {
      await files.getByLabel("缓存占用").hover();
      await page.getByRole("tooltip").filter({ hasText: text }).first().waitFor();
      await page.mouse.move(0, 0);
    };
    await limitShown("上限 1.0 GB");
    await files.getByRole("radio", { name: "512MB" }).click();
    await toast(page, "已保存").waitFor();
    assert.equal((await host.invoke("get_settings")).file_cache_mb, 512);
    await limitShown("上限 512 MB");

    await files.getByRole("button", { name: "清空缓存" }).click();
    await toast(page, "没有可以清理的缓存").waitFor();
    await toast(page, "离线可用和还没上传的文件不会清理").waitFor();
    await files.getByText(held).waitFor();
    await files.getByText("当前占用").scrollIntoViewIfNeeded();
    await shots(page, "settings-file-cache");
  });

  it("records a shortcut, refuses what the back end refuses and cancels on Escape", async () => {
    const { host, open } = await unlockedSession();
    const page = await open();
    await openSettings(page);
    const shortcuts = section(page, "快捷键");
    const recorder = shortcuts.getByRole("button", { name: /^呼出 \/ 隐藏面板 的组合键 / });
    await recorder.getByText("Ctrl+Shift+Space").waitFor();

    // A key that cannot be part of an accelerator keeps the recording going; Escape alone ends it.
    await recorder.click();
    await shortcuts.getByText("按下新的组合键，Esc 取消").waitFor();
    await page.keyboard.press("Pause");
    await recorder.getByText("这个键不能用").waitFor();
    await page.keyboard.down("Control");
    await recorder.getByText("Ctrl+…").waitFor();
    await page.keyboard.up("Control");
    await page.keyboard.press("Escape");
    await recorder.getByText("Ctrl+Shift+Space").waitFor();
    assert.equal((await host.invoke("shortcut_info")).panel.accel, "CommandOrControl+Shift+Space");

    await recorder.click();
    await page.keyboard.press("Control+Alt+P");
    await toast(page, "已保存").waitFor();
    await recorder.getByText("Ctrl+Alt+P").waitFor();
    assert.equal((await host.invoke("shortcut_info")).panel.accel, "CommandOrControl+Alt+P");
    await shortcuts.getByRole("button", { name: "恢复默认" }).waitFor();

    // Refused by the back end's rules: the row says why, in place of its hint.
    await recorder.click();
    await page.keyboard.press("Alt+Shift+K");
    await shortcuts.getByText("Alt 加字母、数字或符号是各程序菜单的访问键，请再加上 Ctrl").waitFor();
    assert.equal((await host.invoke("shortcut_info")).panel.accel, "CommandOrControl+Alt+P");

    await shortcuts.getByRole("button", { name: "恢复默认" }).click();
    await recorder.getByText("Ctrl+Shift+Space").waitFor();
    const lockRow = shortcuts.getByRole("button", { name: "停用这个快捷键" }).nth(1);
    await lockRow.click();
    await toast(page, "已停用").waitFor();
    await shortcuts.getByText("已停用，点击右侧录制一个组合").waitFor();
    assert.equal((await host.invoke("shortcut_info")).lock.accel, "");
  });

  it("shows the Secret Key for a minute after the password and checks a new master password", async () => {
    const { host, open, kit } = await unlockedSession();
    // The page's clock is ours from the next load on, so that a minute passes at once.
    await (await open()).clock.install();
    const page = await open();
    await openSettings(page);
    const secret = section(page, "Secret Key");
    const reveal = secret.getByRole("button", { name: "查看 Secret Key" });
    await expectEventually(() => reveal.isDisabled(), true);
    await secret.getByLabel("主密码").fill("not the password");
    await reveal.click();
    await page.locator(".toast").first().waitFor();
    await expectEventually(() => secret.locator(".secret-key-box").count(), 0);

    await secret.getByLabel("主密码").fill(kTestPassword);
    await reveal.click();
    await expectEventually(() => secret.locator(".secret-key-box").innerText(), kit.secret_key);
    await secret.getByText("60 秒后自动隐藏").waitFor();
    await secret.getByRole("button", { name: "复制" }).click();
    await toast(page, "已复制 Secret Key").waitFor();
    assert.equal((await host.record()).clipboard, kit.secret_key);
    await page.clock.fastForward(61_000);
    await secret.locator(".secret-key-box").waitFor({ state: "detached" });
    await expectEventually(() => secret.getByLabel("主密码").inputValue(), "", "the password goes with the key");

    const form = section(page, "主密码");
    const change = form.getByRole("button", { name: "修改主密码" });
    await form.getByLabel("当前主密码").fill(kTestPassword);
    await form.getByLabel("新主密码").fill("ninechars");
    await form.getByLabel("再输入一次").fill("ninechars");
    await change.click();
    await toast(page, "新主密码至少 10 个字符").waitFor();
    await form.getByLabel("新主密码").fill("a new password 1");
    await form.getByLabel("再输入一次").fill("a new password 2");
    await change.click();
    await toast(page, "两次输入的新主密码不一致").waitFor();
    // Neither refusal reached the back end: the old password still opens the vault.
    await host.invoke("lock");
    await host.invoke("unlock_with_password", { password: kTestPassword, secretKey: null });
    // Unlocking returns to the page shown before the lock.
    await page.getByRole("heading", { name: "设置" }).waitFor();
    await form.getByLabel("当前主密码").fill(kTestPassword);
    await form.getByLabel("新主密码").fill("a new password 1");
    await form.getByLabel("再输入一次").fill("a new password 1");
    await change.click();
    await toast(page, "主密码已修改").waitFor();
    await expectEventually(() => form.getByLabel("当前主密码").inputValue(), "");
    await host.invoke("lock");
    await host.invoke("unlock_with_password", { password: "a new password 1", secretKey: null });
  });

  it("shows launch at login as the desktop has it", async () => {
    const { host, open } = await unlockedSession();
    await host.invoke("autostart_set", { enabled: true });
    const page = await open();
    await openSettings(page);
    const row = section(page, "启动与更新");
    const info = await host.invoke("app_info");
    const toggle = row.getByRole("switch", { name: "开机自启动" });
    await page.waitForFunction(() => document.querySelector('[aria-label="开机自启动"]')?.getAttribute("data-state") === "checked");
    if (info.debug) {
      await row.getByText("开发构建不改动系统的启动项").waitFor();
      await expectEventually(() => toggle.isDisabled(), true);
    } else {
      await row.getByText("登录系统后自动在通知区域待命，不打开窗口").waitFor();
      await toggle.click();
      await toast(page, "已关闭开机自启动").waitFor();
      assert.equal(await host.invoke("autostart_get"), false);
    }
  });
});

describe("about page", () => {
  it("copies the version line, opens the data folder and clears this device after the word", async () => {
    const { host, open } = await unlockedSession();
    await host.invoke("create_item", { itemType: "api_key", data: { name: "k", key: "sk-test-0123456789" } });
    const page = await open();
    await openSettings(page);
    await page.getByRole("button", { name: /关于 Quivermarsh/ }).click();
    await page.getByRole("heading", { name: "关于" }).waitFor();
    const info = await host.invoke("app_info");

    await page.getByRole("button", { name: "复制版本信息" }).click();
    await toast(page, "已复制版本信息").waitFor();
    const build = info.debug ? "开发构建" : "发布构建";
    const version = info.commit ? `${info.version} (${info.commit})` : info.version;
    assert.equal((await host.record()).clipboard, `Quivermarsh ${version} · ${build} · Linux · x86_64`);
    await page.getByText("Linux · x86_64", { exact: true }).waitFor();
    await expectEventually(() => page.getByText("独立数据目录").count(), 0);

    await page.getByRole("button", { name: "在文件管理器中打开" }).first().click();
    await until(async () => (await host.record()).opened.includes(info.data_dir));
    // The log folder does not exist yet: its button says so.
    await page.getByRole("button", { name: "在文件管理器中打开" }).nth(1).click();
    await toast(page, "目录还不存在").waitFor();

    await page.getByRole("button", { name: "高级" }).click();
    await page.getByText("本机没有连接同步服务，注销只删除这台电脑上的数据").waitFor();
    await shots(page, "about");

    await page.getByRole("button", { name: "清除本机数据…" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByText("本机保险库（1 个条目），以及仓库本机路径等只存在本机的记录").waitFor();
    await dialog.getByText("本机保险库没有连接同步服务，数据只在这台电脑上，清除后无法恢复。").waitFor();
    const confirm = dialog.getByRole("button", { name: "清除本机数据" });
    const word = dialog.getByLabel("输入“清除”确认");
    for (const [typed, enabled] of [["", false], ["清", false], ["清除吧", false], ["  清除 ", true]]) {
      await word.fill(typed);
      await expectEventually(() => confirm.isEnabled(), enabled, `"${typed}"`);
    }
    await shot(page, "about-clear-dialog");
    await confirm.click();
    await toast(page, "本机数据已清除").waitFor();
    await page.getByRole("heading", { name: "创建保险库" }).waitFor();
    assert.equal((await host.invoke("status")).initialized, false);
  });

  it("deletes the account on the account server and then this device", async () => {
    const { host, open } = await suite.harness.session({ env: { QM_SERVER_URL: server.url } });
    await host.invoke("sync_login_new_device", { email: kEmail, password: kTestPassword, secretKey: server.secretKey });
    const page = await open();
    await page.getByRole("heading", { name: "概览" }).waitFor();
    await openSettings(page);
    await page.getByRole("button", { name: /关于 Quivermarsh/ }).click();
    await page.getByRole("button", { name: "高级" }).click();
    await page.getByText("删除服务器上的账号和其中的全部条目、文件，所有设备退出登录，同时清除本机数据。不再使用 Quivermarsh 时用。").waitFor();

    await page.getByRole("button", { name: "注销账号…" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByText(`服务器上的账号 ${kEmail}，以及其中的全部条目和文件`).waitFor();
    await dialog.getByText(`以后想再用 ${kEmail}，需要凭新的邀请码重新注册，得到的是一个全新的空账号。`, { exact: false }).waitFor();
    const confirm = dialog.getByRole("button", { name: "注销账号" });
    await dialog.getByLabel("输入“注销”确认").fill(" 注销 ");
    await expectEventually(() => confirm.isEnabled(), false, "the password is asked first");
    await dialog.getByLabel("主密码").fill("not the password");
    await confirm.click();
    await page.locator(".toast").first().waitFor();
    assert.equal((await host.invoke("status")).initialized, true, "a refusal leaves the device as it was");
    await shot(page, "about-delete-dialog");

    await dialog.getByLabel("主密码").fill(kTestPassword);
    await confirm.click();
    await toast(page, "账号已注销").waitFor();
    await page.getByRole("heading", { name: "创建保险库" }).waitFor();

    // The account is gone from the server: logging in again is refused.
    await assert.rejects(
      host.invoke("sync_login_new_device", { email: kEmail, password: kTestPassword, secretKey: server.secretKey }),
    );
  });
});

