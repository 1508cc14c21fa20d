// Getting back in with the recovery code in a real browser: from the main window's unlock view
// to the recovery form, through its refusals (a malformed code, a code that is not the vault's,
// a short new password), to the unlocked shell; on a device that does not keep the Secret Key,
// with the key typed; and on a connected vault whose account server is gone, with the warning
// that the server still holds the old password.
// Usage: node --test tests/browser/recover.test.mjs   (QM_UI_DIST, QM_UI_HOST, QM_UI_ARTIFACTS,
// QM_TEST_ACCOUNT_SERVER as for the other browser files)
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { browserSuite, kTestPassword, startAccountServer } from "./host.mjs";

const suite = browserSuite();
const { shot, shots } = suite;
const kNewPassword = "a brand new Passphrase 7";

// A locked vault made with a recovery code; `kit` holds its Secret Key and recovery code.
async function lockedVaultWithCode(options) {
  const s = await suite.harness.session(options);
  const kit = await s.host.invoke("create_vault", { password: kTestPassword, email: null, withRecoveryCode: true });
  await s.host.invoke("lock");
  return { ...s, kit };
}

async function openRecovery(page) {
  await page.getByRole("heading", { name: "解锁保险库" }).waitFor();
  await page.getByRole("button", { name: "忘记主密码？用恢复码重设" }).click();
  await page.getByRole("heading", { name: "用恢复码重设主密码" }).waitFor();
}

// The recovery form's fields, found as the user sees them.
function recoveryForm(page) {
  return {
    code: page.getByLabel("恢复码"),
    secretKey: page.getByLabel("Secret Key"),
    password: page.getByLabel("新主密码"),
    confirm: page.getByLabel("再输入一次"),
    submit: page.getByRole("button", { name: "重设主密码并解锁" }),
  };
}

async function fillPasswords(form, password) {
  await form.password.fill(password);
  await form.confirm.fill(password);
}

// The unlock view after a lock takes the new master password and refuses the old one; a Secret
// Key typed for the recovery was used for it alone, so a device without one asks again.
async function unlocksOnlyWithNewPassword(host, page, secretKey = null) {
  await host.invoke("lock");
  await page.getByRole("heading", { name: "解锁保险库" }).waitFor();
  await assert.rejects(host.invoke("unlock_with_password", { password: kTestPassword, secretKey }));
  await page.getByPlaceholder("输入你的主密码").fill(kNewPassword);
  if (secretKey) await page.getByLabel("Secret Key").fill(secretKey);
  await page.getByRole("button", { name: "解锁", exact: true }).click();
  await page.getByRole("heading", { name: "概览" }).waitFor();
}

describe("recovery with the recovery code", () => {
  it("refuses what is wrong in the form, then sets the new password and unlocks", async () => {
    const { host, open, kit } = await lockedVaultWithCode();
    const page = await open();
    await openRecovery(page);
    const form = recoveryForm(page);
    assert.equal(await form.secretKey.count(), 0, "the device keeps the Secret Key");
    await shots(page, "recover");

    // A code of the wrong length is refused before anything is sent.
    await form.code.fill("ABCD-EFGH-JKMN");
    await fillPasswords(form, kNewPassword);
    await form.submit.click();
    await page.getByRole("alert").filter({ hasText: "恢复码格式不正确" }).waitFor();
    await form.code.fill("ABCD");
    assert.equal(await page.getByText("恢复码格式不正确").count(), 0, "the error goes with the edit");

    // A well-formed code that is not this vault's: the back end's refusal, with the code
    // shown as the recovery kit prints it.
    await form.code.fill("0000 0000 0000 0000 0000 0000 0000 0000");
    await form.submit.click();
    await page.getByRole("alert").filter({ hasText: "恢复码不正确或未设置" }).waitFor();
    assert.equal(await form.code.inputValue(), "0000-0000-0000-0000-0000-0000-0000-0000");
    assert.equal((await host.invoke("status")).unlocked, false);

    // The create form's rules and meter for the new password.
    await form.code.fill(kit.recovery_code.toLowerCase().replaceAll("-", ""));
    await fillPasswords(form, "too short");
    await form.submit.click();
    await page.getByRole("alert").filter({ hasText: "主密码至少 10 个字符" }).waitFor();
    await form.password.fill(kNewPassword);
    await page.getByLabel("密码强度").filter({ hasText: "很强" }).waitFor();
    await form.submit.click();
    await page.getByRole("alert").filter({ hasText: "两次输入的主密码不一致" }).waitFor();
    await form.confirm.fill(kNewPassword);
    await shots(page, "recover-filled");

    await form.submit.click();
    await page.getByRole("heading", { name: "概览" }).waitFor();
    const told = page.locator(".toast").filter({ hasText: "主密码已重设，保险库已解锁" });
    await told.getByText("恢复码没有变，以后忘记主密码时还能用它重设。").waitFor();
    await shots(page, "recover-done");
    assert.equal((await host.invoke("status")).unlocked, true);
    assert.ok((await host.record()).events.includes("vault-changed"));
    await unlocksOnlyWithNewPassword(host, page);

    // What the toast said holds: the same code sets a password once more.
    await host.invoke("lock");
    await host.invoke("recover", { recoveryCode: kit.recovery_code, secretKey: null, newPassword: kTestPassword });
    assert.equal((await host.invoke("status")).unlocked, true);
  });

  it("asks for the Secret Key on a device that does not keep it", async () => {
    const first = await lockedVaultWithCode();
    // A host over the same folder starts with an empty credential store.
    const { host, open } = await suite.harness.session({ data: first.host.data });
    assert.equal((await host.invoke("status")).secret_key_on_device, false);
    const page = await open();
    await openRecovery(page);
    const form = recoveryForm(page);
    await form.code.fill(first.kit.recovery_code);
    await form.secretKey.fill("QM1-NOT-A-KEY");
    await fillPasswords(form, kNewPassword);
    await form.submit.click();
    await page.getByRole("alert").filter({ hasText: "Secret Key 格式不正确" }).waitFor();
    assert.equal(await form.secretKey.evaluate((el) => el === document.activeElement), true);
    await shots(page, "recover-secret-key");

    await form.secretKey.fill(first.kit.secret_key);
    await form.submit.click();
    await page.getByRole("heading", { name: "概览" }).waitFor();
    assert.equal((await host.invoke("status")).secret_key_on_device, false, "a typed key is not stored");
    await unlocksOnlyWithNewPassword(host, page, first.kit.secret_key);
  });

  it("warns after success when the account server could not take the new password", async () => {
    const server = await startAccountServer();
    let stopped = false;
    try {
      const { host, open, kit } = await lockedVaultWithCode({ env: { QM_SERVER_URL: server.url } });
      await host.invoke("unlock_with_password", { password: kTestPassword, secretKey: null });
      await host.invoke("sync_connect", {
        email: "recover@example.test",
        password: kTestPassword,
        inviteCode: null,
        mode: "register",
      });
      await host.invoke("lock");
      assert.equal(await server.stop(), 0, "the account server saw no protocol breach");
      stopped = true;

      const page = await open();
      await openRecovery(page);
      const form = recoveryForm(page);
      await form.code.fill(kit.recovery_code);
      await fillPasswords(form, kNewPassword);
      await form.submit.click();
      await page.getByRole("heading", { name: "概览" }).waitFor();
      await page.getByText("主密码已重设，保险库已解锁").waitFor();
      await page.getByText(/服务端未更新/).waitFor();
      await shot(page, "recover-server-warning");
      assert.equal((await host.invoke("status")).unlocked, true);
    } finally {
      if (!stopped) await server.stop();
    }
  });
});
