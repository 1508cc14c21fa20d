// The repositories page in a real browser against the test host's back end and real git: two
// repositories cloned as one batch into a root chosen in the folder dialog, a fetch that shows
// the new commit, a pull of one row, a scan that links an existing clone, hiding with undo and
// the editor filling name and group from an address, at the main window's smallest and default
// widths, light and dark.
// Usage: node --test tests/browser/repos.test.mjs   (QM_UI_DIST = the built interface,
// QM_UI_HOST = the host program, QM_UI_ARTIFACTS = where the screenshots go)
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, describe, it } from "node:test";
import { browserSuite } from "./host.mjs";

const suite = browserSuite();
const { shot, unlockedSession } = suite;

const work = mkdtempSync(path.join(tmpdir(), "qm-repos-page-"));
after(() => rmSync(work, { recursive: true, force: true }));

const git = (cwd, ...args) =>
  execFileSync("git", ["-c", "user.name=Test", "-c", "user.email=t@example.invalid", ...args], {
    cwd,
    stdio: ["ignore", "pipe", "pipe"],
  });

// A bare repository with one commit on main, and the author's clone that pushes more.
function remote(name) {
  const bare = path.join(work, `${name}.git`);
  const author = path.join(work, `${name}-author`);
  git(work, "init", "-q", "--bare", "-b", "main", bare);
  git(work, "clone", "-q", bare, author);
  git(author, "checkout", "-q", "-b", "main");
  writeFileSync(path.join(author, "README"), "first\n");
  git(author, "add", "README");
  git(author, "commit", "-q", "-m", "first");
  git(author, "push", "-q", "origin", "main");
  return { url: `file://${bare}`, author };
}

describe("Repositories", () => {
  it("clones, fetches and pulls with the batch's progress", async () => {
    const { host, open } = await unlockedSession();
    const api = remote("api");
    const web = remote("web");
    const root = path.join(work, "code");
    await host.invoke("create_item", { itemType: "git_repo", data: { name: "api", url: api.url } });
    await host.invoke("create_item", { itemType: "git_repo", data: { name: "web", url: web.url } });

    const page = await open();
    await page.getByRole("button", { name: /^仓库/ }).click();
    const row = (name) => page.locator(`.repo-row[data-repo="${name}"]`);
    await row("api").getByText("本机未 clone").waitFor();
    await page.getByText("本机还有 2 个仓库没有 clone").waitFor();

    // The root is chosen in the folder dialog and becomes this device's default root.
    await page.getByRole("button", { name: "批量 Clone" }).click();
    const clone = page.getByRole("dialog", { name: "批量 Clone 2 个仓库" });
    await host.answerDialog({ paths: [root] });
    await clone.getByRole("button", { name: "选择…" }).click();
    await clone.getByText("会同时设为本机的默认根目录").waitFor();
    assert.equal(await clone.getByLabel("根目录").inputValue(), root);
    await clone.getByText(path.join(root, "api")).waitFor();
    await shot(page, "repos-clone-dialog");
    await clone.getByRole("button", { name: "开始 Clone" }).click();
    await page.getByText("Clone 完成：已 clone 2").waitFor();
    await page.getByText(`根目录 ${root}`).waitFor();
    await row("api").getByText("main · 干净").waitFor();
    await row("web").getByText("Clone：已 clone").waitFor();
    assert.equal(await row("api").locator(".repo-path").innerText(), path.join(root, "api"));

    writeFileSync(path.join(api.author, "README"), "second\n");
    git(api.author, "commit", "-q", "-am", "second");
    git(api.author, "push", "-q", "origin", "main");
    await page.getByRole("button", { name: "全部 Fetch" }).click();
    await page.getByText("Fetch 完成：已 fetch 2").waitFor();
    await row("api").getByText("1 个新提交").waitFor();
    await row("api").getByText("main · 落后 1").waitFor();

    for (const scheme of ["light", "dark"]) {
      await page.emulateMedia({ colorScheme: scheme });
      for (const width of [960, 1180]) {
        await page.setViewportSize({ width, height: 760 });
        const wide = await page.evaluate(() => document.documentElement.scrollWidth);
        assert.ok(wide <= width, `the page fits ${width} px (${scheme})`);
        await shot(page, `repos-${width}-${scheme}`);
      }
    }
    await page.emulateMedia({ colorScheme: "light" });

    await row("api").getByRole("button", { name: "Pull" }).click();
    await row("api").getByText("Pull：更新了 1 个提交").waitFor();
    await row("api").getByText("main · 干净").waitFor();
    const list = await host.invoke("repo_list");
    assert.deepEqual(
      list.repos.map((r) => [r.name, r.local_path]),
      [
        ["api", path.join(root, "api")],
        ["web", path.join(root, "web")],
      ],
    );
    assert.equal(list.root, root);
  });

  it("links a scanned clone, hides with undo and fills the editor from an address", async () => {
    const { host, open } = await unlockedSession();
    const lib = remote("lib");
    const elsewhere = path.join(work, "elsewhere");
    git(work, "clone", "-q", lib.url, path.join(elsewhere, "lib"));
    await host.invoke("create_item", { itemType: "git_repo", data: { name: "lib", url: lib.url } });
    const team = await host.invoke("group_create", { kind: "repo", name: "Team" });

    const page = await open();
    await page.getByRole("button", { name: /^仓库/ }).click();
    const row = (name) => page.locator(`.repo-row[data-repo="${name}"]`);
    await row("lib").getByText("本机未 clone").waitFor();

    await page.getByRole("button", { name: "添加", exact: true }).click();
    await page.getByRole("menuitem", { name: "扫描本地目录" }).click();
    const scan = page.getByRole("dialog", { name: "扫描本地目录" });
    await host.answerDialog({ paths: [elsewhere] });
    await scan.getByRole("button", { name: "选择目录…" }).click();
    await scan.getByText("已在清单 · 记下本机路径").waitFor();
    await shot(page, "repos-scan-dialog");
    await scan.getByRole("button", { name: "加入清单 1 个" }).click();
    await page.getByText("新增 0 个，关联 1 个").waitFor();
    await row("lib").getByText("main · 干净").waitFor();
    assert.equal((await host.invoke("repo_list")).repos[0].local_path, path.join(elsewhere, "lib"));

    await row("lib").getByRole("button", { name: "更多" }).click();
    await page.getByRole("menuitem", { name: "在本机隐藏" }).click();
    await page.getByText("已在本机隐藏「lib」").waitFor();
    await page.getByText("仓库都已在本机隐藏").waitFor();
    await page.getByRole("button", { name: "撤销" }).click();
    await row("lib").waitFor();
    assert.equal((await host.invoke("repo_list")).repos[0].hidden, false);

    await page.getByRole("button", { name: "添加", exact: true }).click();
    await page.getByRole("menuitem", { name: "添加仓库" }).click();
    const editor = page.getByRole("dialog", { name: "添加仓库" });
    await editor.getByLabel("远程地址").fill("git@example.com:team/widget.git");
    assert.equal(await editor.getByLabel("名称", { exact: true }).inputValue(), "widget");
    assert.equal(await editor.locator(".group-select select").inputValue(), team);
    await shot(page, "repos-editor-dialog");
    await editor.getByRole("button", { name: "添加", exact: true }).click();
    await row("widget").waitFor();
    const added = (await host.invoke("repo_list")).repos.find((r) => r.name === "widget");
    assert.equal(added.group_id, team);
    assert.equal(added.url, "git@example.com:team/widget.git");
  });
});
