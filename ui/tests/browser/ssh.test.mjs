// The SSH keys page in a real browser against the test host's back end and agent, over an
// account home prepared with a passphrase-protected key made by ssh-keygen: the scan shows it
// encrypted, a wrong then the right passphrase imports it; a generated key joins a new group;
// the order badges follow what the real ssh-add lists through the host's agent, also after the
// current group changes; the key files are written after a question and removed after another,
// the user's own key put back; and the set-up notice's one click writes the IdentityAgent block.
// Usage: node --test tests/browser/ssh.test.mjs   (QM_UI_DIST, QM_UI_HOST, QM_UI_ARTIFACTS as
// for the other browser files)
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, describe, it } from "node:test";
import { browserSuite, choose, expectEventually } from "./host.mjs";

const suite = browserSuite();
const { shot, unlockedSession } = suite;
const home = mkdtempSync(path.join(os.tmpdir(), "qm-ssh-home-"));
after(() => rmSync(home, { recursive: true, force: true }));

const kPassphrase = "open sesame";
const sshDir = path.join(home, ".ssh");
const userKey = path.join(sshDir, "id_ed25519");

function prepareHome() {
  mkdirSync(sshDir, { mode: 0o700 });
  const made = spawnSync("ssh-keygen", ["-q", "-t", "ed25519", "-N", kPassphrase, "-C", "ann@laptop", "-f", userKey]);
  assert.equal(made.status, 0, String(made.stderr));
}

// The public keys the agent offers, in its order, as "type blob".
function agentKeys(socket) {
  const listed = spawnSync("ssh-add", ["-L"], { env: { ...process.env, SSH_AUTH_SOCK: socket }, encoding: "utf8" });
  // 1: the agent has no keys; 2: no agent listens.
  if (listed.status === 1 || listed.status === 2) return [];
  assert.equal(listed.status, 0, listed.stderr);
  return listed.stdout.trim().split("\n").map((line) => line.split(" ").slice(0, 2).join(" "));
}

// Each listed key's order badge, by the key's public key, read from the page's rows.
async function badges(page, host) {
  const shown = {};
  for (const row of await page.locator(".ssh-row").all()) {
    const id = await row.getAttribute("data-id");
    const item = await host.invoke("get_item", { id });
    shown[item.data.public_key.split(" ").slice(0, 2).join(" ")] = await row.locator(".offer-order").innerText();
  }
  return shown;
}

// Waits until the rows' badges say what the agent lists: "#n" at its place, "—" elsewhere.
async function badgesMatchAgent(page, host) {
  for (;;) {
    const listed = agentKeys(host.agent);
    const shown = await badges(page, host);
    const expected = Object.fromEntries(Object.keys(shown).map((k) => [k, listed.includes(k) ? `#${listed.indexOf(k) + 1}` : "—"]));
    if (JSON.stringify(shown) === JSON.stringify(expected) && listed.every((k) => k in shown)) return listed;
    await page.waitForTimeout(100);
  }
}

describe("SSH keys page", () => {
  it("imports, generates, follows the agent's order and switches between the agent and key files", async () => {
    prepareHome();
    const original = readFileSync(userKey);
    const { host, open } = await unlockedSession({ args: ["--home", home] });
    assert.ok(host.agent, "the host serves an agent");
    const page = await open();
    await page.getByRole("button", { name: /^私钥/ }).click();
    const card = page.locator(".agent-card");
    await card.getByText("运行中").waitFor();
    await card.getByText("没有提供任何私钥").waitFor();
    await page.getByText("添加第一把私钥").waitFor();
    await shot(page, "ssh-empty");

    // The scanned key asks for its passphrase; a wrong one keeps the dialog open.
    await page.locator(".page-actions").getByRole("button", { name: "导入" }).click();
    const dialog = page.getByRole("dialog");
    const scanned = dialog.getByRole("option", { name: /id_ed25519/ });
    await scanned.getByText("有密码").waitFor();
    await scanned.click();
    await expectEventually(() => dialog.getByPlaceholder("如 github-work").inputValue(), "ann@laptop");
    await dialog.getByLabel("私钥密码").fill("not it");
    await dialog.getByRole("button", { name: "导入", exact: true }).click();
    await dialog.getByText("私钥密码不正确").waitFor();
    await shot(page, "ssh-import-wrong-passphrase");
    await dialog.getByLabel("私钥密码").fill(kPassphrase);
    await dialog.getByRole("button", { name: "导入", exact: true }).click();
    await page.getByText("已导入 ann@laptop").waitFor();
    await dialog.waitFor({ state: "detached" });
    const detail = page.locator(".item-detail");
    await detail.getByRole("heading", { name: "ann@laptop" }).waitFor();
    assert.deepEqual(readFileSync(userKey), original, "the imported file is left as it was");

    // A generated key in a group made in the dialog is not offered while only common keys are.
    await page.getByRole("button", { name: "生成新私钥" }).click();
    await dialog.getByPlaceholder("如 github-work").fill("deploy");
    await choose(dialog.locator("#ssh-key-group"), "新建分组…");
    await dialog.getByPlaceholder("新分组名称，如 work").fill("Work");
    await dialog.getByRole("button", { name: "生成", exact: true }).click();
    await page.getByText("已生成 deploy").waitFor();
    await detail.getByRole("heading", { name: "deploy" }).waitFor();
    await detail.getByText("没有提供给 Agent").waitFor();
    let listed = await badgesMatchAgent(page, host);
    assert.equal(listed.length, 1, "only the common key is offered");

    // With the group current, its key comes first, the common one after it.
    await choose(page.getByLabel("当前组", { exact: true }), "Work");
    await page.getByText("本机当前私钥组：Work").waitFor();
    await card.getByText("按顺序提供 2 把：").waitFor();
    listed = await badgesMatchAgent(page, host);
    assert.equal(listed.length, 2);
    await detail.getByText("Agent 第 1 个提供").waitFor();
    await shot(page, "ssh-agent");

    // The set-up notice writes the IdentityAgent block and goes away once ssh reads it.
    await card.getByRole("button", { name: "查看内容" }).click();
    await card.getByText("会先把原文件备份为 config.bak-quivermarsh").waitFor();
    await card.getByRole("button", { name: "一键配置" }).click();
    await page.getByText("已配置，新开的终端里 ssh 和 git 会使用这个 Agent").waitFor();
    await card.getByText("ssh 还不会用这个 Agent", { exact: false }).waitFor({ state: "detached" });
    const config = readFileSync(path.join(sshDir, "config"), "utf8");
    assert.ok(config.startsWith("# >>> Quivermarsh SSH Agent"), config);
    assert.ok(config.includes(`IdentityAgent "${host.agent}"`), config);

    // Into key files: asked first, then the files are listed and written, the user's own key
    // moved aside; the confirmation switch cannot be used there.
    await card.getByRole("radio", { name: "私钥文件" }).click();
    await dialog.getByRole("heading", { name: "改为写私钥文件？" }).waitFor();
    await dialog.getByText("内置 SSH Agent 会停止。").waitFor();
    await dialog.getByRole("button", { name: "写入私钥文件" }).click();
    await page.getByText("已切换为私钥文件").waitFor();
    await card.locator(".key-file-list li").nth(1).waitFor();
    await card.getByText(/^原有的 ~\/\.ssh\/id_ed25519 已备份为/).waitFor();
    const written = await host.invoke("ssh_agent_info");
    assert.equal(written.files.files.length, 2);
    for (const f of written.files.files) assert.ok(existsSync(f.path), f.path);
    await detail.getByText(/^写在 ~\/\.ssh\//).waitFor();
    const confirmSwitch = detail.getByRole("switch", { name: "每次签名前确认" });
    await expectEventually(() => confirmSwitch.isDisabled(), true);
    await expectEventually(() => confirmSwitch.getAttribute("aria-checked"), "false");
    await shot(page, "ssh-files");

    // Back to the agent: asked first, the files removed and the user's key put back.
    await card.getByRole("radio", { name: "SSH Agent" }).click();
    await dialog.getByRole("heading", { name: "删除写到 ~/.ssh 的私钥文件？" }).waitFor();
    await dialog.getByText(/2 个私钥文件和 config 里的那一段会删除，原来的 1 个文件放回原处/).waitFor();
    await dialog.getByRole("button", { name: "切换并删除文件" }).click();
    await page.getByText("已切换为 SSH Agent").waitFor();
    await card.getByText("运行中").waitFor();
    for (const f of written.files.files) if (f.path !== userKey) assert.ok(!existsSync(f.path), f.path);
    assert.deepEqual(readFileSync(userKey), original, "the user's own key is back");
    assert.deepEqual(readdirSync(sshDir).filter((n) => n.includes(".bak-quivermarsh-")), []);
    await expectEventually(() => confirmSwitch.isEnabled(), true);
    await badgesMatchAgent(page, host);

    // Off answers at once, without a question, and every badge shows nothing offered.
    await card.getByRole("radio", { name: "不提供" }).click();
    await page.getByText("已停止向 ssh 提供私钥").waitFor();
    await page.locator(".offer-order", { hasText: "#" }).first().waitFor({ state: "detached" });
    assert.deepEqual(agentKeys(host.agent), [], "the agent is stopped");
    await card.getByRole("radio", { name: "SSH Agent" }).click();
    await card.getByText("运行中").waitFor();

    for (const scheme of ["light", "dark"]) {
      await page.emulateMedia({ colorScheme: scheme });
      for (const width of [960, 1180]) {
        await page.setViewportSize({ width, height: 760 });
        assert.ok(await page.evaluate(() => document.documentElement.scrollWidth) <= width, `${width} px, ${scheme}: no wider than the window`);
        await shot(page, `ssh-${width}-${scheme}`);
      }
    }
  });
});
