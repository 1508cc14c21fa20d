// The SSH signing confirmation window in a real browser against the test host's agent: real
// ssh-keygen signers, started in sessions of their own, wait while the window shows their
// request; an Enter within the first second sends nothing, "允许" lets the signer sign, two
// queued requests show the count and clear the remember box, and "拒绝" fails the signer.
// Usage: node --test tests/browser/confirm.test.mjs   (QM_UI_DIST, QM_UI_HOST, QM_UI_ARTIFACTS
// as for the other browser files)
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, describe, it } from "node:test";
import { browserSuite, expectEventually } from "./host.mjs";

const suite = browserSuite();
const { shot, unlockedSession } = suite;
const work = mkdtempSync(path.join(os.tmpdir(), "qm-confirm-"));
after(() => rmSync(work, { recursive: true, force: true }));

// ssh-keygen -Y sign of its own message through the host's agent, in a session of its own;
// resolves with its exit code and standard error.
function signDetached(agent, pub, name) {
  const message = path.join(work, name);
  writeFileSync(message, `message ${name}\n`);
  rmSync(`${message}.sig`, { force: true });
  const child = spawn("setsid", ["-w", "ssh-keygen", "-Y", "sign", "-f", pub, "-n", "file", message], {
    env: { ...process.env, SSH_AUTH_SOCK: agent },
    stdio: ["ignore", "ignore", "pipe"],
  });
  let err = "";
  child.stderr.on("data", (d) => (err += d));
  const done = new Promise((resolve) => child.once("exit", (code) => resolve({ code, err })));
  return { message, done };
}

function verifies(message) {
  const check = spawnSync("ssh-keygen", ["-Y", "check-novalidate", "-n", "file", "-s", `${message}.sig`], {
    input: readFileSync(message),
  });
  return check.status === 0;
}

// Waits until the agent has queued `count` requests.
async function queued(host, count) {
  for (;;) {
    const pending = await host.invoke("ssh_confirm_pending");
    if (pending && pending.queued === count) return pending;
    await new Promise((r) => setTimeout(r, 50));
  }
}

describe("confirmation window", () => {
  it("asks before the agent signs, and Enter needs a second", async () => {
    const { host, open } = await unlockedSession();
    assert.ok(host.agent, "the host serves an agent");
    const made = await host.invoke("ssh_generate", { name: "deploy key", comment: null, groupId: null });
    const item = await host.invoke("get_item", { id: made.id });
    const pub = path.join(work, "deploy.pub");
    writeFileSync(pub, `${item.data.public_key}\n`);

    const page = await open("#/confirm");
    await page.setViewportSize({ width: 440, height: 420 });
    await page.clock.install();
    await page.reload({ waitUntil: "domcontentloaded" });
    await page.waitForFunction(() => window.__qmEventsOpen === true);
    await page.getByText("没有待确认的请求").waitFor();
    await shot(page, "confirm-empty");

    // Time stands still in the page from here on; only the test moves it.
    // The page's own clock, not the test's: on a loaded machine the two drift apart.
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
    const first = signDetached(host.agent, pub, "first");
    await page.getByRole("heading", { name: /请求使用私钥$/ }).waitFor();
    await page.getByText("deploy key", { exact: true }).waitFor();
    await page.getByText(item.data.fingerprint).waitFor();
    await page.getByText(/ssh-keygen/).first().waitFor();
    await page.getByText("通过 Quivermarsh 的 SSH Agent 签名").waitFor();
    await page.getByText(/秒后自动拒绝$/).waitFor();
    await shot(page, "confirm-request");
    await page.emulateMedia({ colorScheme: "dark" });
    await shot(page, "confirm-request-dark");
    await page.emulateMedia({ colorScheme: "light" });

    // An Enter at once (the end of a command line typed elsewhere) approves nothing.
    await page.keyboard.press("Enter");
    const still = await host.invoke("ssh_confirm_pending");
    assert.equal(still?.queued, 1);
    await page.getByRole("heading", { name: /请求使用私钥$/ }).waitFor();

    await page.clock.runFor(1000);
    await page.keyboard.press("Enter");
    const signed = await first.done;
    assert.equal(signed.code, 0, signed.err);
    assert.ok(verifies(first.message));
    await page.getByText("没有待确认的请求").waitFor();
    await page.clock.resume();
  });

  it("shows queued requests one by one, each with the remember box cleared", async () => {
    const { host, open } = await unlockedSession();
    const made = await host.invoke("ssh_generate", { name: "ops key", comment: null, groupId: null });
    const item = await host.invoke("get_item", { id: made.id });
    const pub = path.join(work, "ops.pub");
    writeFileSync(pub, `${item.data.public_key}\n`);
    const page = await open("#/confirm");
    await page.setViewportSize({ width: 440, height: 420 });

    const a = signDetached(host.agent, pub, "a");
    await queued(host, 1);
    const b = signDetached(host.agent, pub, "b");
    await queued(host, 2);
    await page.getByText(/ · 还有 1 个请求$/).waitFor();
    const remember = page.getByRole("checkbox");
    await remember.click();
    await expectEventually(() => remember.getAttribute("aria-checked"), "true");
    await page.emulateMedia({ colorScheme: "dark" });
    await shot(page, "confirm-queued-dark");
    await page.emulateMedia({ colorScheme: "light" });
    await shot(page, "confirm-queued");

    await page.getByRole("button", { name: "拒绝" }).click();
    const refused = await a.done;
    assert.notEqual(refused.code, 0);
    assert.match(refused.err, /agent refused operation/);

    // The second request, with nothing more behind it and the box cleared.
    await queued(host, 1);
    await page.getByText(/^\d+ 秒后自动拒绝$/).waitFor();
    await expectEventually(() => page.getByRole("checkbox").getAttribute("aria-checked"), "false");
    await page.getByRole("button", { name: "允许" }).click();
    const allowed = await b.done;
    assert.equal(allowed.code, 0, allowed.err);
    assert.ok(verifies(b.message));
    await page.getByText("没有待确认的请求").waitFor();
  });

  // The window is opened for a request: until the page has read it, it waits with the neutral
  // view, and never says that there is none.
  it("opens on a waiting request with the waiting view, not with the empty text", async () => {
    const { host, open } = await unlockedSession();
    const made = await host.invoke("ssh_generate", { name: "build key", comment: null, groupId: null });
    const item = await host.invoke("get_item", { id: made.id });
    const pub = path.join(work, "build.pub");
    writeFileSync(pub, `${item.data.public_key}\n`);
    const signer = signDetached(host.agent, pub, "waiting");
    await queued(host, 1);

    const page = await open("#/confirm");
    await page.addInitScript(() => {
      const seen = { waiting: false, none: false };
      window.__confirmSeen = seen;
      new MutationObserver(() => {
        if (document.querySelector(".window-wait")) seen.waiting = true;
        if (document.body?.innerText.includes("没有待确认的请求")) seen.none = true;
      }).observe(document, { subtree: true, childList: true, characterData: true });
    });
    await page.reload({ waitUntil: "domcontentloaded" });
    await page.getByText("build key", { exact: true }).waitFor();
    assert.deepEqual(await page.evaluate(() => window.__confirmSeen), { waiting: true, none: false });

    await page.getByRole("button", { name: "拒绝" }).click();
    assert.notEqual((await signer.done).code, 0);
    await page.getByText("没有待确认的请求").waitFor();
  });
});
