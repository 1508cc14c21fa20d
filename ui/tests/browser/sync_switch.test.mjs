// The account switch from the page "同步与设备", two devices on one test account server: A
// registers its vault as the server's account; B, with a vault of its own, logs in to A's account
// from the page, is offered the switch, merges its items into A's account and then lists A's
// items beside its own; the toast names the backup folder, where the old vault now lies.
// Usage: node --test tests/browser/sync_switch.test.mjs   (QM_UI_DIST, QM_UI_HOST, QM_UI_ARTIFACTS
// as for the other browser files; QM_TEST_ACCOUNT_SERVER = the test account server program)
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { browserSuite, expectEventually, kTestPassword, startAccountServer, startHost, until } from "./host.mjs";

const kEmail = "a@example.test";

const suite = browserSuite();
const { shots, unlockedSession } = suite;
let server;
let a;

before(async () => {
  server = await startAccountServer();
});

after(async () => {
  await a?.stop();
  if (server) assert.equal(await server.stop(), 0, "the account server saw no protocol breach");
});

// A, without a window: its own vault with one note, registered as the server's first account
// and synced once, so that the account has data of its own.
async function startDeviceA() {
  a = await startHost({
    program: process.env.QM_UI_HOST ?? path.resolve("../build/tests/ui_host/qm-ui-host"),
    dist: path.resolve(process.env.QM_UI_DIST ?? "dist"),
    env: { QM_SERVER_URL: server.url },
  });
  const kit = await a.invoke("create_vault", { password: kTestPassword, email: null, withRecoveryCode: false });
  await a.invoke("create_item", { itemType: "note", data: { title: "a's note" } });
  await a.invoke("sync_connect", { email: kEmail, password: kTestPassword, inviteCode: null, mode: "register" });
  await until(async () => {
    const info = await a.invoke("sync_info");
    return info.status.phase === "idle" && (info.remote?.last_seen_revision ?? 0) > 0;
  });
  return kit;
}

async function openSyncPage(page) {
  await page.getByRole("button", { name: /^同步与设备/ }).click();
  await page.getByRole("heading", { name: "同步与设备" }).waitFor();
}

describe("account switch", () => {
  it("merges a vault of its own into an account made on another device", async () => {
    const kitA = await startDeviceA();
    const { host: b, open } = await unlockedSession({ env: { QM_SERVER_URL: server.url } });
    await b.invoke("create_item", { itemType: "note", data: { title: "b's note" } });
    const page = await open();
    await openSyncPage(page);

    await page.getByRole("tab", { name: "登录已有账号" }).click();
    await page.getByPlaceholder("you@example.com").fill(kEmail);
    await page.getByPlaceholder("输入主密码").fill(kTestPassword);
    await page.getByRole("button", { name: "登录并开始同步" }).click();
    const dialog = page.getByRole("dialog", { name: `改用账号 ${kEmail}？` });
    await dialog.waitFor();
    const merge = dialog.getByRole("radio", { name: /把本机数据并入这个账号/ });
    await expectEventually(() => merge.getAttribute("aria-checked"), "true", "merging is chosen at first");
    const go = dialog.getByRole("button", { name: "并入并改用这个账号" });
    await expectEventually(() => go.isDisabled(), true, "nothing to send without password and Secret Key");

    // Leaving out is the red action; the choice goes back to merging.
    await dialog.getByRole("radio", { name: /放弃本机数据/ }).click();
    await dialog.getByRole("button", { name: "放弃本机数据并改用" }).waitFor();
    await merge.click();

    // A Secret Key that does not read is refused and the dialog stays with its input.
    await dialog.getByPlaceholder("输入主密码").fill(kTestPassword);
    await dialog.getByPlaceholder("QM1-XXXXXX-XXXXX-XXXXX-XXXXX-XXXXX").fill("QM1-NOT-A-KEY");
    await shots(page, "sync-switch");
    await go.click();
    await page.getByText("Secret Key 格式不正确").waitFor();
    await dialog.waitFor();

    await dialog.getByPlaceholder("QM1-XXXXXX-XXXXX-XXXXX-XXXXX-XXXXX").fill(kitA.secret_key);
    await go.click();
    const toast = page.getByText("已改用这个账号，并入 1 个条目");
    await toast.waitFor();
    const backup = page.getByText(/^原来的保险库已备份到 /);
    const backupDir = (await backup.textContent()).replace(/^原来的保险库已备份到 /, "");
    assert.equal(path.dirname(backupDir), path.join(b.data, "backups"));
    assert.match(path.basename(backupDir), /^vault-\d+$/);
    assert.ok(existsSync(path.join(backupDir, "vault.db")), "the old vault lies in the backup folder");
    await dialog.waitFor({ state: "hidden" });

    const card = page.getByRole("region", { name: "同步状态" });
    await card.getByText(kEmail).waitFor();
    await page.getByRole("button", { name: /^笔记/ }).click();
    await page.getByText("a's note").first().waitFor();
    await page.getByText("b's note").first().waitFor();

    // The merged note is the account's now: it reaches A.
    await a.invoke("sync_now");
    await until(async () => (await a.invoke("list_items", { itemType: "note" })).some((i) => i.title === "b's note"));
  });
});
