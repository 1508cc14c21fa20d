// Every view checked by an accessibility engine (axe-core) in a real browser against the test
// host's back end, here the first run's two forms and the recovery kit, the unlock view and the
// recovery form, and the confirmation window with a request (the pages and the quick panel are
// in accessibility_pages.test.mjs), each at the window's minimum size and its default one, light
// and dark. No view may have a critical or a serious violation of the WCAG 2 A and AA rules; a
// failure lists the rule, the view and the element.
// Usage: node --test tests/browser/accessibility.test.mjs   (QM_UI_DIST, QM_UI_HOST,
// QM_UI_ARTIFACTS as for the other browser files)
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, describe, it } from "node:test";
import { checker as axeChecker } from "./axe_check.mjs";
import { browserSuite, kTestPassword } from "./host.mjs";

const suite = browserSuite();
const { shot, unlockedSession } = suite;
const checker = (page) => axeChecker(page, shot);
const files = mkdtempSync(path.join(os.tmpdir(), "qm-a11y-files-"));
after(() => rmSync(files, { recursive: true, force: true }));

describe("accessibility", () => {
  it("holds in the first run's forms and the recovery kit", async () => {
    const { open } = await suite.harness.session();
    const page = await open();
    const { check, done } = checker(page);
    await page.getByRole("heading", { name: "创建保险库" }).waitFor();
    await check("create vault");
    await page.getByRole("button", { name: "登录已有账号" }).click();
    await page.getByRole("heading", { name: "登录已有账号" }).waitFor();
    await check("login on a new device");
    await page.getByRole("button", { name: "创建新的保险库" }).click();
    await page.getByRole("heading", { name: "创建保险库" }).waitFor();
    await page.getByPlaceholder(/^至少 \d+ 个字符$/).fill(kTestPassword);
    await page.getByPlaceholder("确认主密码").fill(kTestPassword);
    await page.getByRole("button", { name: "创建保险库" }).click();
    await page.getByRole("heading", { name: "保存恢复信息" }).waitFor();
    await check("recovery kit");
    done();
  });

  it("holds in the unlock view and the recovery form", async () => {
    const s = await suite.harness.session();
    await s.host.invoke("create_vault", { password: kTestPassword, email: null, withRecoveryCode: true });
    await s.host.invoke("lock");
    const page = await s.open();
    const { check, done } = checker(page);
    await page.getByRole("heading", { name: "解锁保险库" }).waitFor();
    await check("unlock");
    await page.getByRole("button", { name: "忘记主密码？用恢复码重设" }).click();
    await page.getByRole("heading", { name: "用恢复码重设主密码" }).waitFor();
    await check("recovery form");
    done();
  });


  it("holds in the confirmation window with a request", async () => {
    const { host, open } = await unlockedSession();
    const made = await host.invoke("ssh_generate", { name: "deploy key", comment: null, groupId: null });
    const item = await host.invoke("get_item", { id: made.id });
    const pub = path.join(files, "deploy.pub");
    writeFileSync(pub, `${item.data.public_key}\n`);
    const page = await open("#/confirm");
    const { check, done } = checker(page);
    const message = path.join(files, "message");
    writeFileSync(message, "message\n");
    const signer = spawn("setsid", ["-w", "ssh-keygen", "-Y", "sign", "-f", pub, "-n", "file", message], {
      env: { ...process.env, SSH_AUTH_SOCK: host.agent },
      stdio: "ignore",
    });
    const ended = new Promise((resolve) => signer.once("exit", resolve));
    await page.getByRole("heading", { name: /请求使用私钥$/ }).waitFor();
    await check("confirmation window", { frame: ".confirm-window" });
    await page.getByRole("button", { name: "拒绝" }).click();
    await ended;
    done();
  });
});
