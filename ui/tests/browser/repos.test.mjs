// The repositories page in a real browser against the test host's back end and real git: two
// repositories cloned as one batch into a root chosen in the folder dialog, a fetch that shows
// the new commit with its filter chip, a pull of one row, the search; a scan that links an
// existing clone, hiding with undo, the editor filling name and group from an address and its
// credential hint, deleting through the editor; an import from a self-hosted GitLab (the quota
// test server standing in for it) with the group manager's folders; the banner without git.
// Screenshots at the main window's smallest and default widths, light and dark.
// Usage: node --test tests/browser/repos.test.mjs   (QM_UI_DIST = the built interface,
// QM_UI_HOST = the host program, QM_UI_ARTIFACTS = where the screenshots go,
// QM_TEST_QUOTA_SERVER = the scripted HTTPS server)
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { createInterface } from "node:readline";
import { after, describe, it } from "node:test";
import { git, gitWork, push } from "./git_remotes.mjs";
import { browserSuite, choose, expectEventually } from "./host.mjs";

const suite = browserSuite();
const { shot, unlockedSession } = suite;

const { work, remote } = gitWork("qm-repos-page-");

async function reposPage(open) {
  const page = await open();
  await page.getByRole("button", { name: /^仓库/ }).click();
  await page.getByRole("heading", { name: /^仓库/ }).waitFor();
  return page;
}

const rowOf = (page) => (name) => page.locator(`.repo-row[data-repo="${name}"]`);
const toastOf = (page, text) => page.locator("[data-sonner-toast]").filter({ hasText: text });

describe("Repositories", () => {
  it("clones, fetches and pulls with the batch's progress, filters and search", async () => {
    const { host, open } = await unlockedSession();
    const api = remote("api");
    const web = remote("web");
    const root = path.join(work, "code");
    await host.invoke("create_item", { itemType: "git_repo", data: { name: "api", url: api.url } });
    await host.invoke("create_item", { itemType: "git_repo", data: { name: "web", url: web.url } });

    const page = await reposPage(open);
    const row = rowOf(page);
    await row("api").locator(".chip").getByText("未 clone").waitFor();
    await page.getByText(/^本机还有 2 个仓库没有 clone，默认放到 ~\/code\/<名称>$/).waitFor();
    // Nothing is cloned: the batch buttons of the header are not offered.
    await expectEventually(() => page.getByRole("button", { name: "Fetch", exact: true }).isDisabled(), true);
    await expectEventually(() => page.getByRole("button", { name: "全部 Pull" }).isDisabled(), true);

    // The root is chosen in the folder dialog and becomes this device's default root.
    await page.getByRole("button", { name: "批量 Clone" }).click();
    const clone = page.getByRole("dialog", { name: "批量 Clone 2 个仓库" });
    await host.answerDialog({ paths: [root] });
    await clone.getByRole("button", { name: "选择…" }).click();
    await clone.getByText("会同时设为本机的默认根目录").waitFor();
    await expectEventually(() => clone.getByLabel("根目录").inputValue(), root);
    await clone.getByText(path.join(root, "api")).waitFor();
    await shot(page, "repos-clone-dialog");
    await clone.getByRole("button", { name: "开始 Clone" }).click();
    await toastOf(page, "Clone 完成：已 clone 2").waitFor();
    await row("api").locator(".chip").getByText("最新").waitFor();
    await row("web").getByText(/^Clone 完成 · /).waitFor();
    await expectEventually(() => row("api").locator(".repo-path").innerText(), path.join(root, "api"));
    await expectEventually(() => row("api").locator(".repo-branch").innerText(), "main");
    await page.getByText(/^清单跨设备同步，本地路径只记在本机$/).waitFor();

    // A commit pushed elsewhere arrives with a fetch of every repository.
    push(api.author, "second\n");
    await page.getByRole("button", { name: "Fetch", exact: true }).click();
    await toastOf(page, "Fetch 完成：已 fetch 2").waitFor();
    await row("api").locator(".chip").getByText("有更新").waitFor();
    await expectEventually(() => row("api").locator(".repo-behind").innerText(), "1");
    await page.getByText(/^清单跨设备同步，本地路径只记在本机 · 上次 fetch 刚刚$/).waitFor();
    await page.locator(".filter-chip", { hasText: "有更新 1" }).click();
    await row("web").waitFor({ state: "detached" });
    await row("api").waitFor();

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
    await page.locator(".filter-chip", { hasText: /^全部 2$/ }).click();
    await row("web").waitFor();

    // One repository's pull tells its result in its row, not in a toast.
    await row("api").getByRole("button", { name: "Pull" }).click();
    await row("api").getByText(/^Pull 拉取了 1 个提交 · /).waitFor();
    await row("api").locator(".chip").getByText("最新").waitFor();
    await expectEventually(() => toastOf(page, "Pull 完成").count(), 0);

    // A working-copy change shows once the status is read again when the window comes back,
    // which it does only when the last reading is more than ten seconds old.
    writeFileSync(path.join(root, "web", "README"), "edited\n");
    await page.waitForFunction(
      () => {
        window.dispatchEvent(new Event("focus"));
        return document.querySelector('.repo-row[data-repo="web"] .chip')?.textContent === "1 处改动";
      },
      null,
      { polling: 500, timeout: 60_000 },
    );
    await page.locator(".filter-chip", { hasText: "有改动 1" }).waitFor();
    await page.getByLabel("搜索仓库").fill("WEB");
    await row("api").waitFor({ state: "detached" });
    await row("web").waitFor();
    await page.getByLabel("搜索仓库").fill("nothing-like-this");
    await page.getByText("没有符合条件的仓库").waitFor();
    await page.getByLabel("搜索仓库").fill("");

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

  it("links a scanned clone, hides with undo, fills the editor from an address and deletes", async () => {
    const { host, open } = await unlockedSession();
    const lib = remote("lib");
    const elsewhere = path.join(work, "elsewhere");
    git(work, "clone", "-q", lib.url, path.join(elsewhere, "lib"));
    await host.invoke("create_item", { itemType: "git_repo", data: { name: "lib", url: lib.url } });
    const team = await host.invoke("group_create", { kind: "repo", name: "Team" });
    await host.invoke("create_item", { itemType: "api_key", data: { name: "gh", key: "ghp_x", provider: "github" } });
    await host.invoke("create_item", { itemType: "api_key", data: { name: "ds", key: "sk-x", provider: "deepseek" } });

    const page = await reposPage(open);
    const row = rowOf(page);
    await row("lib").locator(".chip").getByText("未 clone").waitFor();

    await page.getByRole("button", { name: "添加", exact: true }).click();
    await page.getByRole("menuitem", { name: "扫描本地目录" }).click();
    const scan = page.getByRole("dialog", { name: "扫描本地目录" });
    await host.answerDialog({ paths: [elsewhere] });
    await scan.getByRole("button", { name: "选择目录…" }).click();
    await scan.getByText("已在清单 · 记下本机路径").waitFor();
    await shot(page, "repos-scan-dialog");
    await scan.getByRole("button", { name: "加入清单 1 个" }).click();
    await toastOf(page, "新增 0 个，关联 1 个").waitFor();
    await row("lib").locator(".chip").getByText("最新").waitFor();
    assert.equal((await host.invoke("repo_list")).repos[0].local_path, path.join(elsewhere, "lib"));

    await row("lib").getByRole("button", { name: "更多" }).click();
    await page.getByRole("menuitem", { name: "在本机隐藏" }).click();
    await toastOf(page, "已在本机隐藏「lib」").waitFor();
    await page.getByText("仓库都已在本机隐藏").waitFor();
    await page.getByRole("button", { name: "撤销" }).click();
    await row("lib").waitFor();
    assert.equal((await host.invoke("repo_list")).repos[0].hidden, false);

    // A new repository's name and group follow the address until the user sets them; the
    // credential's hint follows the address form and the key's provider.
    await page.getByRole("button", { name: "添加", exact: true }).click();
    await page.getByRole("menuitem", { name: "添加仓库" }).click();
    const editor = page.getByRole("dialog", { name: "添加仓库" });
    await editor.getByLabel("远程地址").fill("git@example.com:team/widget.git");
    await expectEventually(() => editor.getByLabel("名称", { exact: true }).inputValue(), "widget");
    await expectEventually(() => editor.locator(".group-select .select").innerText(), "Team");
    const credential = editor.getByRole("combobox", { name: "HTTPS 登录凭据" });
    await editor.getByText("HTTPS 地址默认用系统保存的凭据；SSH 地址用本机的 SSH 密钥").waitFor();
    await credential.click();
    // The keys of the hosting providers come first.
    const options = page.getByRole("listbox").getByRole("option");
    await expectEventually(() => options.allInnerTexts(), ["不指定", "gh · GitHub", "ds · DeepSeek"]);
    await options.filter({ hasText: "gh · GitHub" }).click();
    await editor.getByText("只对 HTTPS 地址生效，SSH 地址会忽略这一项").waitFor();
    await choose(credential, "不指定");
    await shot(page, "repos-editor-dialog");
    await editor.getByRole("button", { name: "添加", exact: true }).click();
    await row("widget").waitFor();
    const added = (await host.invoke("repo_list")).repos.find((r) => r.name === "widget");
    assert.equal(added.group_id, team);
    assert.equal(added.url, "git@example.com:team/widget.git");
    await page.locator(".filter-chip", { hasText: "Team 1" }).waitFor();

    // Deleting from the editor moves the item to the trash and leaves the clone on disk.
    await row("lib").click();
    const edit = page.getByRole("dialog", { name: "编辑仓库" });
    await edit.getByRole("button", { name: "删除" }).click();
    const confirm = page.getByRole("dialog", { name: "删除「lib」？" });
    await confirm.getByText(/可以在“更多”菜单里选“在本机隐藏”/).waitFor();
    await confirm.getByRole("button", { name: "移到回收站" }).click();
    await toastOf(page, "已移到回收站").waitFor();
    await row("lib").waitFor({ state: "detached" });
    assert.equal((await host.invoke("repo_list")).repos.some((r) => r.name === "lib"), false);
    git(path.join(elsewhere, "lib"), "status", "--short");
  });

  it("imports from a self-hosted GitLab and keeps the group's folder on this device", async () => {
    const program = process.env.QM_TEST_QUOTA_SERVER ?? path.resolve("../build/quota/tests/qm-test-quota-server");
    const server = spawn(program, [], { stdio: ["pipe", "pipe", "inherit"] });
    after(() => server.stdin.end());
    const peer = JSON.parse(await new Promise((resolve) => createInterface({ input: server.stdout }).once("line", resolve)));
    const base = `https://localhost:${peer.port}`;
    const project = (name, extra = {}) => ({
      path: name,
      path_with_namespace: `team/${name}`,
      ssh_url_to_repo: `git@gl.example:team/${name}.git`,
      http_url_to_repo: `https://gl.example/team/${name}.git`,
      namespace: { full_path: "team" },
      default_branch: "main",
      description: `the ${name} service`,
      visibility: "private",
      archived: false,
      last_activity_at: new Date().toISOString(),
      ...extra,
    });
    const body = [project("app"), project("old", { archived: true }), project("known")];
    server.stdin.write(JSON.stringify({ path: "/api/v4/projects", status: 200, body: JSON.stringify(body) }) + "\n");

    const { host, open } = await unlockedSession({ args: ["--hosting-ca", peer.ca] });
    const token = await host.invoke("create_item", {
      itemType: "api_key",
      data: { name: "corp", key: "glpat-x", provider: "gitlab", base_url: base },
    });
    await host.invoke("create_item", { itemType: "git_repo", data: { name: "known", url: "https://gl.example/team/known" } });

    const page = await reposPage(open);
    const row = rowOf(page);
    await row("known").waitFor();
    await page.getByRole("button", { name: "添加", exact: true }).click();
    await page.getByRole("menuitem", { name: "从 GitHub / GitLab / Gitee 导入" }).click();
    const dialog = page.getByRole("dialog", { name: "从 GitHub / GitLab / Gitee 导入" });
    await dialog.getByText(`自托管 · localhost:${peer.port}`).waitFor();
    await dialog.getByText("选择 Token 后读取仓库列表").waitFor();
    await dialog.getByRole("button", { name: "读取仓库列表" }).click();
    // The archived project is hidden, the stored one is marked, the new one is chosen.
    await dialog.locator('[data-name="team/known"]').getByText("已在清单").waitFor();
    await expectEventually(() => dialog.locator('[data-name="team/old"]').count(), 0);
    await dialog.getByText("共 2 个").waitFor();
    await dialog.getByRole("radio", { name: "HTTPS 地址" }).click();
    await dialog.getByText("HTTPS 地址会用这个 Token 登录（只交给 git 命令本身，不写入任何配置）。").waitFor();
    await shot(page, "repos-host-import-dialog");
    await dialog.getByRole("button", { name: "导入 1 个" }).click();
    await toastOf(page, "已导入 1 个仓库").waitFor();
    await row("app").waitFor();
    const imported = (await host.invoke("repo_list")).repos.find((r) => r.name === "app");
    assert.equal(imported.url, "https://gl.example/team/app.git");
    assert.equal(imported.auth_ref, token.id);
    assert.equal(imported.group, "team");

    // The group's folder on this device decides where its repositories would be cloned.
    const dir = path.join(work, "team-code");
    await page.getByRole("button", { name: "管理分组" }).first().click();
    const groups = page.getByRole("dialog", { name: "仓库分组" });
    await groups.getByLabel("目录").fill(dir);
    await groups.getByRole("button", { name: "保存" }).click();
    await toastOf(page, "分组已保存").waitFor();
    await row("app").getByText(`未 clone · 将放到 ${path.join(dir, "app")}`).waitFor();
    assert.equal((await host.invoke("repo_list")).groups[0].dir, dir);

    // A listing the server refuses is told with the server's address.
    server.stdin.write(JSON.stringify({ path: "/api/v4/projects", status: 401, body: "{}" }) + "\n");
    await page.getByRole("button", { name: "添加", exact: true }).click();
    await page.getByRole("menuitem", { name: "从 GitHub / GitLab / Gitee 导入" }).click();
    await dialog.getByRole("button", { name: "读取仓库列表" }).click();
    await dialog.getByText(`Token 无效或已过期（服务器地址 ${base}）`).waitFor();
  });

  it("tells how to go on when git cannot be found", async () => {
    const { open } = await unlockedSession({ env: { PATH: path.join(work, "no-such-folder") } });
    const page = await reposPage(open);
    await page.getByText("没有找到 git，请先安装 Git 并确认它在 PATH 中。安装后重新打开这一页即可，不需要重启。").waitFor();
    await page.getByText("还没有仓库").waitFor();
    await shot(page, "repos-git-missing");
  });
});
