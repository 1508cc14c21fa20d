// The repositories page in a real browser against the test host's back end and real git: two
// repositories cloned as one batch with its progress and summary, a fetch that shows the new
// commit, a pull of one row, at the main window's smallest and default widths, light and dark.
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
    await host.invoke("update_settings_cmd", { patch: { repo_root: root } });
    await host.invoke("create_item", { itemType: "git_repo", data: { name: "api", url: api.url } });
    await host.invoke("create_item", { itemType: "git_repo", data: { name: "web", url: web.url } });

    const page = await open();
    await page.getByRole("button", { name: /^仓库/ }).click();
    const row = (name) => page.locator(`.repo-row[data-repo="${name}"]`);
    await row("api").getByText("本机未 clone").waitFor();
    await page.getByText(`根目录 ${root}`).waitFor();

    await page.getByRole("button", { name: "Clone 未 clone 的 2 个" }).click();
    await page.getByText("Clone 完成：已 clone 2").waitFor();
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
  });
});
