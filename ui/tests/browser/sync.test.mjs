// The page "同步与设备" in a real browser, two devices on one test account server: A registers
// from the page as the server's first account (its administrator) and creates an invitation;
// B, a second host in its own browser context, logs in from the onboarding view and lists A's
// items, and a note made on A reaches B's open page without a reload; A lists both devices,
// revokes B and disconnects.
// Usage: node --test tests/browser/sync.test.mjs   (QM_UI_DIST, QM_UI_HOST, QM_UI_ARTIFACTS as
// for the other browser files; QM_TEST_ACCOUNT_SERVER = the test account server program)
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import path from "node:path";
import { createInterface } from "node:readline";
import { after, before, describe, it } from "node:test";
import { browserSuite, expectEventually, kTestPassword, startHost } from "./host.mjs";

const serverProgram =
  process.env.QM_TEST_ACCOUNT_SERVER ?? path.resolve("../build/tests/qm-test-account-server");
const kEmail = "admin@example.test";

const suite = browserSuite();
const { shot, unlockedSession } = suite;
let server;

// The account server without accounts; resolves with its URL.
async function startAccountServer() {
  const child = spawn(serverProgram, [], { stdio: ["pipe", "pipe", "inherit"] });
  const line = await new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).once("line", resolve);
    child.once("exit", (code) => reject(new Error(`account server ended with ${code} before listening`)));
  });
  const stop = async () => {
    if (child.exitCode !== null) return child.exitCode;
    const ended = new Promise((resolve) => child.once("exit", resolve));
    child.stdin.end();
    return ended;
  };
  return { url: JSON.parse(line).url, stop };
}

before(async () => {
  server = await startAccountServer();
});

after(async () => {
  if (server) assert.equal(await server.stop(), 0, "the account server saw no protocol breach");
});

async function openSyncPage(page) {
  await page.getByRole("button", { name: /^同步与设备/ }).click();
  await page.getByRole("heading", { name: "同步与设备" }).waitFor();
}

async function shots(page, name) {
  for (const scheme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme: scheme });
    for (const width of [960, 1180]) {
      await page.setViewportSize({ width, height: 760 });
      const pageWidth = await page.evaluate(() => document.documentElement.scrollWidth);
      assert.ok(pageWidth <= width, `the page fits ${width} px`);
      await shot(page, `${name}-${width}-${scheme}`);
    }
  }
  await page.emulateMedia({ colorScheme: "light" });
  await page.setViewportSize({ width: 1180, height: 760 });
}

describe("sync and devices", () => {
  it("connects two devices that follow each other, then revokes one and disconnects", async () => {
    const { host, open, kit } = await unlockedSession({ env: { QM_SERVER_URL: server.url } });
    await host.invoke("create_item", { itemType: "note", data: { title: "made before connecting" } });
    const page = await open();
    await openSyncPage(page);
    const connect = page.getByRole("button", { name: "注册并开始同步" });
    await connect.waitFor();
    await expectEventually(() => connect.isDisabled(), true, "nothing to send without e-mail and password");
    await shots(page, "sync-connect");

    await page.getByPlaceholder("you@example.com").fill(kEmail);
    await page.getByPlaceholder("输入主密码").fill("not the password");
    await connect.click();
    await page.getByText(/不正确/).first().waitFor();
    await page.getByPlaceholder("输入主密码").fill(kTestPassword);
    await connect.click();
    await page.getByText("账号已创建，开始同步").waitFor();

    const card = page.getByRole("region", { name: "同步状态" });
    await card.getByText("已同步").waitFor();
    await card.getByText("实时推送").waitFor();
    await card.getByText("管理员").waitFor();
    await card.getByText(kEmail).waitFor();
    const devices = page.getByRole("region", { name: "已登录的设备" });
    await devices.getByText("1 台").waitFor();
    await devices.getByText("当前设备").waitFor();
    await expectEventually(() => devices.getByRole("button", { name: "吊销" }).count(), 0, "this device cannot be revoked");

    const admin = page.getByRole("region", { name: "服务器管理" });
    await admin.getByText("还没有生成过邀请码").waitFor();
    await admin.getByPlaceholder("备注，如“给爸爸”").fill("  给爸爸 ");
    await admin.getByRole("button", { name: "生成" }).click();
    const dialog = page.getByRole("dialog", { name: "邀请码已生成" });
    await dialog.getByText("发给「给爸爸」").waitFor();
    const code = await dialog.locator("code").textContent();
    assert.match(code, /\S{8,}/);
    await shots(page, "sync-invite");
    await dialog.getByRole("button", { name: "关闭" }).click();
    await admin.getByText("给爸爸").waitFor();
    await admin.getByText("7 天后过期").waitFor();
    await admin.getByRole("cell", { name: kEmail }).waitFor();
    await shots(page, "sync-connected");

    // B: a second program on its own data folder, logging in from the onboarding view.
    const b = await startHost({
      program: process.env.QM_UI_HOST ?? path.resolve("../build/tests/ui_host/qm-ui-host"),
      dist: path.resolve(process.env.QM_UI_DIST ?? "dist"),
      env: { QM_SERVER_URL: server.url },
    });
    const bContext = await suite.browser.newContext({
      viewport: { width: 1180, height: 760 },
      locale: "zh-CN",
      timezoneId: "Asia/Shanghai",
      extraHTTPHeaders: b.headers,
    });
    bContext.setDefaultTimeout(60_000);
    try {
      const bPage = await bContext.newPage();
      await bPage.goto(`${b.origin}/index.html#/main`, { waitUntil: "domcontentloaded" });
      await bPage.waitForFunction(() => window.__qmEventsOpen === true);
      await bPage.getByRole("button", { name: "登录已有账号" }).click();
      await bPage.getByPlaceholder("you@example.com").fill(kEmail);
      await bPage.getByPlaceholder("输入主密码").fill(kTestPassword);
      await bPage.getByPlaceholder("QM1-XXXXXX-XXXXX-XXXXX-XXXXX-XXXXX").fill(kit.secret_key);
      await bPage.getByRole("button", { name: /登录并同步/ }).click();
      await bPage.getByRole("button", { name: /^笔记/ }).click();
      await bPage.getByText("made before connecting").first().waitFor();

      // Made on A after B is open: it arrives by the realtime channel, without a reload.
      await host.invoke("create_item", { itemType: "note", data: { title: "made on a" } });
      await bPage.getByText("made on a").first().waitFor();

      // A sees both devices once the list is shown again, and revokes B.
      await page.getByRole("button", { name: /^笔记/ }).click();
      await openSyncPage(page);
      await devices.getByText("2 台").waitFor();
      await devices.getByRole("button", { name: "吊销" }).click();
      const revoke = page.getByRole("dialog", { name: /^吊销「/ });
      await revoke.getByRole("button", { name: "吊销" }).click();
      await page.getByText(/^已吊销「/).waitFor();
      await devices.getByText("1 台").waitFor();

      // B is told at its next round and keeps its data.
      await openSyncPage(bPage);
      await bPage.getByText("本设备已被吊销或登录已失效，请重新登录").waitFor();
      await bPage.getByRole("button", { name: /^笔记/ }).click();
      await bPage.getByText("made on a").first().waitFor();
    } finally {
      await bContext.close();
      await b.stop();
    }

    await card.getByRole("button", { name: "断开" }).click();
    const disconnect = page.getByRole("dialog", { name: "断开同步？" });
    await disconnect.getByRole("button", { name: "断开" }).click();
    await page.getByText("已断开同步").waitFor();
    await page.getByRole("button", { name: "注册并开始同步" }).waitFor();
    assert.equal((await host.invoke("sync_info")).remote, null);
  });
});
