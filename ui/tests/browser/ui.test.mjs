// The interface in a real browser (Debian's Chromium) against the fake back end: the first
// run, locking and unlocking, the search palette, the trash and the panel's unlock view.
// Usage: node --test tests/browser/ui.test.mjs   (QM_UI_DIST = the built interface,
// QM_UI_ARTIFACTS = where the screenshots of the main views go)
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { launchBrowser, openHarness, startServer } from "./host.mjs";

const dist = path.resolve(process.env.QM_UI_DIST ?? "dist");
const artifacts = process.env.QM_UI_ARTIFACTS ?? path.resolve("ui-screenshots");
mkdirSync(artifacts, { recursive: true });

let browser;
let harness;
let server;
let origin;

before(async () => {
  ({ server, origin } = await startServer(dist));
  browser = await launchBrowser();
  harness = await openHarness(browser);
});

after(async () => {
  await harness?.close();
  await browser?.close();
  server?.close();
});

const openSession = (_browser, _origin, options) => harness.session(origin, options);

const shot = (page, name) => page.screenshot({ path: path.join(artifacts, `${name}.png`) });

// A session whose vault already exists and is unlocked, as after a first run.
async function unlockedSession(options) {
  const s = await openSession(browser, origin, options);
  s.backend.vault = {
    password: "correct horse battery",
    secretKey: "QM1-ABCDEF-GHJKM-NPQRS-TVWXY-Z0123",
    email: null,
    unlocked: true,
    lastPasswordUnlock: Date.now(),
  };
  s.backend.keystore.set("secret-key", s.backend.vault.secretKey);
  return s;
}

describe("first run", () => {
  it("refuses short and mismatched passwords, creates the vault and gates the kit", async () => {
    const { backend, open } = await openSession(browser, origin);
    const page = await open();
    await page.getByRole("heading", { name: "创建保险库" }).waitFor();
    await shot(page, "setup");

    const password = page.getByPlaceholder("至少 10 个字符");
    await password.fill("123456789");
    await page.getByPlaceholder("确认主密码").fill("123456789");
    await page.getByRole("button", { name: "创建保险库" }).click();
    await page.getByRole("alert").filter({ hasText: "主密码至少 10 个字符" }).waitFor();
    assert.equal(backend.calls.some((c) => c.cmd === "create_vault"), false);

    await password.fill("Abcdefgh1x");
    await page.getByText("还行").waitFor();
    await page.getByRole("button", { name: "创建保险库" }).click();
    await page.getByRole("alert").filter({ hasText: "两次输入的主密码不一致" }).waitFor();

    await page.getByPlaceholder("确认主密码").fill("Abcdefgh1x");
    await page.getByPlaceholder("you@example.com").fill("  dev@example.com  ");
    await page.getByRole("button", { name: "创建保险库" }).click();
    await page.getByRole("heading", { name: "保存恢复信息" }).waitFor();
    const create = backend.calls.find((c) => c.cmd === "create_vault");
    assert.deepEqual(create.args, { password: "Abcdefgh1x", email: "dev@example.com", withRecoveryCode: true });
    assert.match(await page.getByTestId("secret-key").innerText(), /^QM1-[0-9A-Z]{6}(-[0-9A-Z]{5}){4}$/);
    assert.match(await page.getByTestId("recovery-code").innerText(), /^([0-9A-Z]{4}-){7}[0-9A-Z]{4}$/);

    // The kit stays through focus changes and further announcements.
    const start = page.getByRole("button", { name: "开始使用" });
    assert.equal(await start.isDisabled(), true);
    backend.emit("vault-changed");
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await page.waitForTimeout(100);
    await page.getByRole("heading", { name: "保存恢复信息" }).waitFor();
    await shot(page, "recovery-kit");

    await page.getByRole("checkbox").click();
    await start.click();
    await page.getByRole("heading", { name: "概览" }).waitFor();
  });

  it("without a recovery code shows only the Secret Key", async () => {
    const { open } = await openSession(browser, origin);
    const page = await open();
    await page.getByPlaceholder("至少 10 个字符").fill("a long enough password");
    await page.getByPlaceholder("确认主密码").fill("a long enough password");
    await page.getByRole("switch").click();
    await page.getByRole("button", { name: "创建保险库" }).click();
    await page.getByTestId("secret-key").waitFor();
    assert.equal(await page.getByTestId("recovery-code").count(), 0);
  });

  it("signs in on a new device once all three fields are filled", async () => {
    const { backend, open } = await openSession(browser, origin);
    backend.serverAccount = {
      email: "dev@example.com",
      password: "server password",
      secretKey: "QM1-ABCDEF-GHJKM-NPQRS-TVWXY-Z0123",
    };
    const page = await open();
    await page.getByRole("button", { name: "登录已有账号" }).click();
    await page.getByRole("heading", { name: "登录已有账号" }).waitFor();
    const submit = page.getByRole("button", { name: "登录并同步" });
    await page.getByPlaceholder("you@example.com").fill("dev@example.com");
    await page.getByPlaceholder("输入主密码").fill("wrong password");
    assert.equal(await submit.isDisabled(), true);
    await page.getByPlaceholder("QM1-XXXXXX-XXXXX-XXXXX-XXXXX-XXXXX").fill("QM1-ABCDEF-GHJKM-NPQRS-TVWXY-Z0123");
    await submit.click();
    await page.getByRole("alert").filter({ hasText: "邮箱、主密码或 Secret Key 不正确" }).waitFor();
    await shot(page, "login-device");

    await page.getByPlaceholder("输入主密码").fill("server password");
    await submit.click();
    await page.getByRole("heading", { name: "概览" }).waitFor();
  });
});

describe("lock and unlock", () => {
  it("locks from the status card, refuses a wrong password and unlocks with the right one", async () => {
    const { backend, open } = await unlockedSession();
    const page = await open();
    await page.getByRole("heading", { name: "概览" }).waitFor();
    const lock = page.getByRole("button", { name: "锁定（Ctrl+Shift+L）" });
    await lock.hover();
    await page.getByRole("tooltip").filter({ hasText: "锁定（Ctrl+Shift+L）" }).waitFor();
    await lock.click();
    await page.getByRole("heading", { name: "解锁保险库" }).waitFor();
    assert.equal(await page.getByLabel("Secret Key").count(), 0);
    await shot(page, "unlock");

    const password = page.getByPlaceholder("输入你的主密码");
    await password.fill("not the password");
    await page.getByRole("button", { name: "解锁", exact: true }).click();
    await page.getByRole("alert").filter({ hasText: "主密码或 Secret Key 不正确" }).waitFor();
    assert.equal(await password.inputValue(), "not the password");
    assert.equal(await password.evaluate((el) => el === document.activeElement), true);

    await password.fill("correct horse battery");
    await password.press("Enter");
    await page.getByRole("heading", { name: "概览" }).waitFor();
    const unlock = backend.calls.filter((c) => c.cmd === "unlock_with_password").at(-1);
    assert.deepEqual(unlock.args, { password: "correct horse battery", secretKey: null });
  });

  it("asks for the Secret Key after it disappeared from the device, with the focus in it", async () => {
    const { backend, open } = await unlockedSession();
    backend.vault.unlocked = false;
    const page = await open();
    await page.getByRole("heading", { name: "解锁保险库" }).waitFor();
    backend.keystore.delete("secret-key");
    await page.getByPlaceholder("输入你的主密码").fill("correct horse battery");
    await page.getByRole("button", { name: "解锁", exact: true }).click();
    await page.getByText("本机没有保存 Secret Key，请输入恢复包上的 Secret Key").waitFor();
    const key = page.getByLabel("Secret Key");
    await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Secret Key");
    await key.fill("QM1-ABCDEF-GHJKM-NPQRS-TVWXY-Z0123");
    await page.getByRole("button", { name: "解锁", exact: true }).click();
    await page.getByRole("heading", { name: "概览" }).waitFor();
    assert.equal(backend.keystore.get("secret-key"), "QM1-ABCDEF-GHJKM-NPQRS-TVWXY-Z0123");
  });

  it("shows the fourteen-day banner and the SSH request notice", async () => {
    const { backend, open } = await unlockedSession();
    backend.vault.unlocked = false;
    backend.vault.lastPasswordUnlock = Date.now() - 15 * 86_400_000;
    const page = await open();
    await page.getByText("已超过 14 天没有输入主密码，这次请输入主密码，防止遗忘。").waitFor();
    backend.emit("agent-unlock", "git");
    await page.getByText("正在通过 SSH Agent 请求私钥", { exact: false }).waitFor();
    backend.emit("agent-unlock", null);
    await page.getByText("正在通过 SSH Agent 请求私钥", { exact: false }).waitFor({ state: "detached" });
  });

  it("offers Windows Hello only while it can be used, and waits for the sensor to come back", async () => {
    const { backend, open } = await unlockedSession();
    backend.vault.unlocked = false;
    backend.settings.biometric_enabled = true;
    backend.biometric = { supported: true, available: false, issue: "offline", prompt: "cancelled" };
    const page = await open();
    await page.clock.install();
    await page.getByText("Windows Hello 暂时不可用（合盖或键盘未连接），请输入主密码").waitFor();
    assert.equal(await page.getByRole("button", { name: "使用 Windows Hello" }).count(), 0);

    // The status is asked again every 3 s while the sensor is away.
    backend.biometric.available = true;
    backend.biometric.issue = null;
    await page.clock.runFor(3100);
    const hello = page.getByRole("button", { name: "使用 Windows Hello" });
    await hello.waitFor();
    await hello.click();
    await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "主密码");
    assert.equal(await page.getByRole("alert").count(), 0, "a cancelled prompt shows nothing");

    backend.biometric.prompt = "ok";
    await hello.click();
    await page.getByRole("heading", { name: "概览" }).waitFor();

    // Fourteen days without the master password: no Windows Hello, the amber banner instead.
    backend.vault.lastPasswordUnlock = Date.now() - 14 * 86_400_000;
    backend.commands.lock.call(backend);
    await page.getByText("已超过 14 天没有输入主密码，这次请输入主密码，防止遗忘。").waitFor();
    assert.equal(await page.getByRole("button", { name: "使用 Windows Hello" }).count(), 0);
  });

  it("drops an open dialog when the vault locks from elsewhere", async () => {
    const { backend, open } = await unlockedSession();
    backend.addItem("api_key", { name: "old key", key: "sk-0123456789abcdef" }, { deleted: true });
    const page = await open();
    await page.getByRole("button", { name: /回收站/ }).click();
    await page.getByRole("button", { name: "彻底删除" }).click();
    await page.getByRole("dialog").waitFor();
    backend.commands.lock.call(backend);
    await page.getByRole("heading", { name: "解锁保险库" }).waitFor();
    assert.equal(await page.getByRole("dialog").count(), 0);
  });

  it("shows the compact unlock view in the panel window", async () => {
    const { backend, open } = await unlockedSession();
    backend.vault.unlocked = false;
    const page = await open("#/panel");
    await page.getByText("输入主密码继续").waitFor();
    await page.getByPlaceholder("主密码", { exact: true }).fill("correct horse battery");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => !document.body.innerText.includes("输入主密码继续"));
  });
});

describe("shell", () => {
  it("shows counts and expiring keys, opens items from the palette and follows navigate", async () => {
    const { backend, open } = await unlockedSession();
    const old = Date.now() - 3 * 86_400_000;
    backend.addItem("api_key", { name: "openai/prod", key: "sk-proj-0123456789abcd", provider: "openai", expires_at: "2020-01-01" }, { updatedAt: old });
    for (let i = 0; i < 30; i++) backend.addItem("api_key", { name: `match key ${i}`, key: `sk-${i}-aaaaaaaaaaaaaa`, tags: ["bulk"] }, { updatedAt: old - i });
    backend.addItem("ssh_key", { name: "match deploy", algorithm: "ed25519", fingerprint: "SHA256:abc" });
    backend.addItem("gpg_key", { name: "signing", fingerprint: "ABCD" });
    const page = await open();
    await page.getByRole("heading", { name: "已过期" }).waitFor();
    const keysEntry = page.getByRole("button", { name: /^API Keys/ });
    assert.match(await keysEntry.innerText(), /31/);
    await shot(page, "overview");

    await page.keyboard.press("Control+K");
    const search = page.getByRole("dialog").getByRole("textbox");
    await search.fill("match");
    await page.waitForFunction(() => document.querySelectorAll('[role="option"]').length === 30);
    await shot(page, "search");
    await page.keyboard.press("Escape");

    await page.keyboard.press("Control+K");
    await search.fill("signing");
    await page.getByRole("option").filter({ hasText: "signing" }).waitFor();
    await page.keyboard.press("Enter");
    await page.getByRole("heading", { name: "概览" }).waitFor();

    await page.keyboard.press("Control+K");
    await search.fill("deploy");
    await page.getByRole("option").filter({ hasText: "match deploy" }).waitFor();
    await page.keyboard.press("Enter");
    await page.getByRole("heading", { name: "私钥" }).waitFor();

    await page.keyboard.press("Control+K");
    await search.fill("nothing like this");
    await page.getByText("没有匹配的条目").waitFor();
    await page.keyboard.press("Enter");
    await page.getByText("没有匹配的条目").waitFor();
    await page.keyboard.press("Escape");

    backend.emit("navigate", "settings");
    await page.getByRole("heading", { name: "设置" }).waitFor();
    backend.emit("navigate", "update");
    await page.waitForTimeout(100);
    await page.getByRole("heading", { name: "设置" }).waitFor();
  });

  it("restores and purges items in the trash", async () => {
    const { backend, open } = await unlockedSession({ colorScheme: "dark" });
    const keep = backend.addItem("api_key", { name: "keep me", key: "sk-0123456789abcdef" });
    const drop = backend.addItem("note", { title: "drop me", format: "plain" });
    const page = await open();
    await page.getByRole("heading", { name: "概览" }).waitFor();
    backend.commands.delete_item.call(backend, { id: keep });
    backend.commands.delete_item.call(backend, { id: drop });
    await page.getByRole("button", { name: /回收站/ }).click();
    await page.getByText("笔记 · 删除于 刚刚").waitFor();
    await shot(page, "trash-dark");

    const row = (title) => page.locator(".list-row").filter({ hasText: title });
    await row("keep me").getByRole("button", { name: "恢复" }).click();
    await page.getByText("已恢复 keep me").waitFor();
    await row("keep me").waitFor({ state: "detached" });
    assert.equal(backend.items.get(keep).deleted, false);

    await row("drop me").getByRole("button", { name: "彻底删除" }).click();
    await page.getByRole("dialog").getByText("彻底删除「drop me」？").waitFor();
    await page.getByRole("dialog").getByRole("button", { name: "彻底删除" }).click();
    await page.getByText("已彻底删除").waitFor();
    await page.getByText("回收站是空的").waitFor();
    assert.equal(backend.items.has(drop), false);
  });
});
