// The updater's parts of the settings and about pages in a real browser against the test host's
// back end, whose updater reads a manifest served over HTTPS by the scripted test server
// (qm-test-quota-server, with its own CA) and checks packages signed by the real minisign
// program: a check finding a newer version, its release notes, the download site offered when
// the program file cannot be replaced, a download with its progress ending in a refused
// signature, and a signed package installed over a program file with the restart asked for.
// Usage: node --test tests/browser/updater.test.mjs   (QM_TEST_QUOTA_SERVER = the scripted HTTPS
// server, plus the variables of host.mjs)
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { after, before, describe, it } from "node:test";
import { browserSuite, expectEventually, until } from "./host.mjs";

const suite = browserSuite();
const { shots, unlockedSession } = suite;

const kManifestPath = "/downloads/update.json";
const kOldProgram = "old program\n";

let server = null;
let peer = null;
let keys = null;

// Sets what the path answers from now on (the bytes of a Buffer, or a text); `slow` sends the
// body in small pieces with pauses, as a slow download.
const answer = (p, status, body, slow = false) =>
  server.stdin.write(
    JSON.stringify({
      path: p,
      status,
      ...(typeof body === "string" ? { body } : { body_base64: body.toString("base64") }),
      ...(slow ? { piece: 8192, pause_ms: 100 } : {}),
    }) + "\n",
  );

// Base64 of the minisign signature file of `data`, its trusted comment naming the version.
function sign(data, version) {
  const file = path.join(keys, "package");
  writeFileSync(file, data);
  execFileSync("minisign", ["-S", "-s", path.join(keys, "key.sec"), "-m", file, "-t", `version:${version}`], { stdio: "ignore" });
  return readFileSync(`${file}.minisig`).toString("base64");
}

// Two newer releases in the history, one older that is never shown; the package at /pkg.
function manifest(signature) {
  return JSON.stringify({
    version: "99.0.0",
    pub_date: "2026-12-01T08:00:00Z",
    notes: "latest",
    platforms: { "linux-x86_64-bin": { url: `https://127.0.0.1:${peer.port}/pkg`, signature } },
    history: [
      {
        version: "99.0.0",
        date: "2026-12-01",
        notes: "### 新功能\n- 面板里的仓库 **可以直接 Pull**\n  也能打开终端\n* `qm-invoke` 更快\n\n详见 [发布说明](https://example.test/notes)。",
      },
      ["98.1.0", null, "修复同步时偶尔卡住的问题"],
      { version: "0.4.0", date: "2026-01-01", notes: "旧版本的说明" },
    ],
  });
}

before(async () => {
  const program = process.env.QM_TEST_QUOTA_SERVER ?? path.resolve("../build/quota/tests/qm-test-quota-server");
  server = spawn(program, [], { stdio: ["pipe", "pipe", "inherit"] });
  peer = JSON.parse(await new Promise((resolve) => createInterface({ input: server.stdout }).once("line", resolve)));
  keys = mkdtempSync(path.join(os.tmpdir(), "qm-update-keys-"));
  execFileSync("minisign", ["-G", "-W", "-p", path.join(keys, "key.pub"), "-s", path.join(keys, "key.sec")], { stdio: "ignore" });
});
after(() => {
  server?.stdin.end();
  if (keys) rmSync(keys, { recursive: true, force: true });
});

// A host whose updater reads the test server's manifest; `target` is the program file an
// installation replaces (none: installing is blocked).
const updaterArgs = (target) => [
  "--update-endpoint",
  `https://127.0.0.1:${peer.port}${kManifestPath}`,
  "--update-ca",
  peer.ca,
  "--update-key",
  readFileSync(path.join(keys, "key.pub")).toString("base64"),
  ...(target ? ["--update-target", target] : []),
];

const toast = (page, text) => page.locator(".toast").filter({ hasText: text }).first();
const section = (page, title) => page.getByRole("region", { name: title, exact: true });

async function openAbout(page) {
  await page.getByRole("button", { name: /^设置/ }).click();
  await page.getByRole("button", { name: /关于 Quivermarsh/ }).click();
  await page.getByRole("heading", { name: "关于" }).waitFor();
}

describe("updates", () => {
  it("finds a newer version from the settings page and offers the download site when the program cannot be replaced", async () => {
    answer(kManifestPath, 200, manifest(sign(Buffer.from("pkg"), "99.0.0")));
    const { host, open } = await unlockedSession({ args: updaterArgs(null) });
    const page = await open();
    await page.getByRole("button", { name: /^设置/ }).click();
    const startup = section(page, "启动与更新");
    await startup.getByText("还没有检查过更新").waitFor();
    await startup.getByText("当前版本 v0.5.0").waitFor();

    await startup.getByRole("button", { name: "检查更新" }).click();
    await toast(page, "发现新版本 v99.0.0").waitFor();
    await startup.getByText("有新版本 v99.0.0").waitFor();
    await page.locator(".about-link").getByText("有新版本 v99.0.0").waitFor();
    await page.locator(".nav-item, button").filter({ hasText: /^设置/ }).locator(".dot-blue").first().waitFor();
    await shots(page, "update-settings");

    // "查看更新" leads to the about page: the block, and the notes of the newer releases only.
    await startup.getByRole("button", { name: "查看更新" }).click();
    await page.getByRole("heading", { name: "Quivermarsh v99.0.0 可以更新了" }).waitFor();
    await page.getByText("找不到正在运行的程序文件，无法自动更新，请到下载站下载新版本").waitFor();
    const notes = page.getByRole("region", { name: "更新内容" });
    await notes.getByRole("heading", { name: "新功能" }).waitFor();
    await expectEventually(() => notes.getByRole("listitem").allInnerTexts(), ["面板里的仓库 可以直接 Pull 也能打开终端", "qm-invoke 更快"]);
    await expectEventually(() => notes.locator("strong").innerText(), "可以直接 Pull");
    await expectEventually(() => notes.locator("code").innerText(), "qm-invoke");
    await notes.getByText("详见 发布说明。").waitFor();
    await notes.getByText("修复同步时偶尔卡住的问题").waitFor();
    await expectEventually(() => notes.getByText("v0.4.0").count(), 0, "an older release's notes are left out");
    await expectEventually(() => notes.locator(".update-notes-head").allInnerTexts(), ["v99.0.0\n2026 年 12 月 1 日", "v98.1.0"]);
    await shots(page, "update-about-blocked");

    const before = (await host.record()).opened.length;
    await page.getByRole("button", { name: "前往下载站" }).click();
    await until(async () => (await host.record()).opened.length > before);
    assert.match((await host.record()).opened.at(-1), /^https:\/\//);
  });

  it("tells the last check's outcome with its time: a failed check beside the last one that succeeded", async () => {
    answer(kManifestPath, 503, "maintenance");
    const { open } = await unlockedSession({ args: updaterArgs(null) });
    const page = await open();
    await openAbout(page);
    const block = page.locator(".update-block");
    const check = block.getByRole("button", { name: "检查更新" });
    await check.click();
    await block.getByRole("heading", { name: "检查更新失败" }).waitFor();
    await block.locator(".update-error").waitFor();
    assert.equal(await block.getByText("还没有检查过更新").count(), 0, "no word of a check that never ran");
    await shots(page, "update-check-failed");

    // A release no newer than this one: the check succeeds.
    const older = JSON.parse(manifest(sign(Buffer.from("pkg"), "0.1.0")));
    answer(kManifestPath, 200, JSON.stringify({ ...older, version: "0.1.0", history: [] }));
    await check.click();
    await block.getByRole("heading", { name: "已是最新版本" }).waitFor();
    await block.getByText(/检查过$/).waitFor();
    assert.equal(await block.locator(".update-error").count(), 0);

    answer(kManifestPath, 503, "maintenance");
    await check.click();
    await block.getByRole("heading", { name: "检查更新失败" }).waitFor();
    await block.getByText(/^上次成功检查：.+，当时已是最新版本$/).waitFor();
    await shots(page, "update-check-failed-after-success");
  });

  it("shows the download's progress and refuses a package whose signature does not match", async () => {
    const folder = mkdtempSync(path.join(os.tmpdir(), "qm-update-target-"));
    const target = path.join(folder, "quivermarsh");
    writeFileSync(target, kOldProgram);
    chmodSync(target, 0o755);
    try {
      const pkg = Buffer.alloc(256 * 1024, 0x41);
      // Signed, but for other bytes.
      answer(kManifestPath, 200, manifest(sign(Buffer.from("something else"), "99.0.0")));
      answer("/pkg", 200, pkg, true);
      const { open } = await unlockedSession({ args: updaterArgs(target) });
      const page = await open();
      await openAbout(page);
      await page.getByRole("heading", { name: "软件更新" }).waitFor();
      await page.getByText("还没有检查过更新").waitFor();
      await page.getByRole("button", { name: "检查更新" }).click();
      await page.getByText("更新时会重启 Quivermarsh，之后需要重新解锁保险库").waitFor();
      await page.getByText("2026 年 12 月 1 日发布 · ", { exact: false }).waitFor();

      await page.getByRole("button", { name: "更新并重启" }).click();
      await page.getByRole("heading", { name: "正在下载 v99.0.0" }).waitFor();
      await page.locator(".update-block").getByText(/ \/ 256 KB$/).waitFor();
      await page.getByRole("progressbar").waitFor();
      await shots(page, "update-downloading");

      await page.locator(".update-error").getByText(/^安装包签名校验失败，已放弃安装（/).waitFor();
      await page.getByRole("button", { name: "重试" }).waitFor();
      assert.equal(readFileSync(target, "utf8"), kOldProgram, "nothing was written");
      await shots(page, "update-refused");
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });

  it("installs a signed package over the program file, locks the vault and starts the new program", async () => {
    const folder = mkdtempSync(path.join(os.tmpdir(), "qm-update-target-"));
    const target = path.join(folder, "quivermarsh");
    writeFileSync(target, kOldProgram);
    chmodSync(target, 0o755);
    try {
      // Any ELF program stands for the new version.
      const pkg = readFileSync("/bin/true");
      answer(kManifestPath, 200, manifest(sign(pkg, "99.0.0")));
      answer("/pkg", 200, pkg);
      const { host, open } = await unlockedSession({ args: updaterArgs(target) });
      const page = await open();
      await openAbout(page);
      await page.getByRole("button", { name: "检查更新" }).click();
      await page.getByRole("button", { name: "更新并重启" }).click();
      // The vault locks before the program file is replaced: the window shows the unlock view.
      await page.getByRole("button", { name: "解锁" }).waitFor();
      await until(async () => (await host.record()).updateQuits === 1);
      assert.match((await host.record()).opened.at(-1), /^--after-update=\d+$/);
      assert.ok(readFileSync(target).equals(pkg), "the new program replaced the old one");
      assert.equal(await host.invoke("status").then((s) => s.unlocked), false);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });
});
