// Logging in on a new device in a real browser: an account registered on the test account server
// by a first device's back end, then a fresh host whose login view brings that account's vault
// onto an empty data folder, after a wrong password and a malformed Secret Key.
// Usage: node --test tests/browser/login.test.mjs   (QM_UI_DIST, QM_UI_HOST, QM_UI_ARTIFACTS as
// for the other browser files; QM_TEST_ACCOUNT_SERVER = the test account server program)
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import path from "node:path";
import { createInterface } from "node:readline";
import { after, before, describe, it } from "node:test";
import { browserSuite, expectEventually, kTestPassword as kPassword } from "./host.mjs";

const serverProgram =
  process.env.QM_TEST_ACCOUNT_SERVER ?? path.resolve("../build/tests/qm-test-account-server");

const kEmail = "dev@example.test";

const suite = browserSuite();
const { shot } = suite;
let server;

// The account server with one account registered; resolves with its URL and the account's
// Secret Key.
async function startAccountServer() {
  const child = spawn(serverProgram, ["--account", kEmail, kPassword], { stdio: ["pipe", "pipe", "inherit"] });
  const line = await new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).once("line", resolve);
    child.once("exit", (code) => reject(new Error(`account server ended with ${code} before listening`)));
  });
  const { url, secretKey } = JSON.parse(line);
  const stop = async () => {
    if (child.exitCode !== null) return child.exitCode;
    const ended = new Promise((resolve) => child.once("exit", resolve));
    child.stdin.end();
    return ended;
  };
  return { url, secretKey, stop };
}

before(async () => {
  server = await startAccountServer();
});

after(async () => {
  // A breach of the protocol by the back end ends the server with a failure.
  if (server) assert.equal(await server.stop(), 0, "the account server saw no protocol breach");
});

describe("login on a new device", () => {
  it("shows each refusal in the view, then brings the account's vault unlocked", async () => {
    const { host, open } = await suite.harness.session({ env: { QM_SERVER_URL: server.url } });
    const page = await open();
    await page.getByRole("heading", { name: "创建保险库" }).waitFor();
    await page.getByRole("button", { name: "登录已有账号" }).click();
    await page.getByRole("heading", { name: "登录已有账号" }).waitFor();

    const submit = page.getByRole("button", { name: "登录并同步" });
    await expectEventually(() => submit.isDisabled(), true, "nothing to send before all three are typed");
    await page.getByPlaceholder("you@example.com").fill(kEmail);
    await page.getByPlaceholder("输入主密码").fill(kPassword);
    const secretKey = page.getByPlaceholder("QM1-XXXXXX-XXXXX-XXXXX-XXXXX-XXXXX");
    await secretKey.fill("QM1-NOT-A-KEY");
    await submit.click();
    await page.getByRole("alert").filter({ hasText: "Secret Key 格式不正确" }).waitFor();

    await page.getByPlaceholder("输入主密码").fill("not the password");
    await secretKey.fill(server.secretKey);
    await submit.click();
    await page.getByRole("alert").filter({ hasText: "账号或主密码不正确" }).waitFor();
    assert.equal((await host.invoke("status")).initialized, false);
    assert.equal(existsSync(path.join(host.data, "vault.db")), false, "a refused login leaves no database");
    await shot(page, "login-device");

    // Typed as a user might copy it: lower case, with blanks.
    await page.getByPlaceholder("输入主密码").fill(kPassword);
    await secretKey.fill(` ${server.secretKey.toLowerCase().replaceAll("-", " - ")} `);
    await submit.click();
    await page.getByRole("heading", { name: "概览" }).waitFor();
    const status = await host.invoke("status");
    assert.equal(status.initialized, true);
    assert.equal(status.unlocked, true);
    assert.ok((await host.record()).events.includes("vault-changed"));
    await shot(page, "login-device-done");

    // The device keeps the Secret Key: after a lock the password alone opens the vault.
    await host.invoke("lock");
    await page.getByRole("heading", { name: "解锁保险库" }).waitFor();
    await expectEventually(() => page.getByLabel("Secret Key").count(), 0);
    await page.getByPlaceholder("输入你的主密码").fill(kPassword);
    await page.getByRole("button", { name: "解锁", exact: true }).click();
    await page.getByRole("heading", { name: "概览" }).waitFor();
  });
});
