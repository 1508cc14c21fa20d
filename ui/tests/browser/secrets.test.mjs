// The secret files of a repository in a real browser against the test host's back end, its
// "repo-secrets" thread and real git: the scan's candidates with their scopes and a path typed
// by hand (which git then ignores through the local exclude rule), an edit on disk stored by the
// automatic pass, a conflict with the vault compared with masked values (read again when the
// vault changes meanwhile) and resolved, the row's badge and the view of repositories waiting,
// saving by hand with automatic sync off, a comparison whose file stops being tracked meanwhile,
// and stopping tracking, at the main window's smallest and default widths, light and dark.
// Usage: node --test tests/browser/secrets.test.mjs   (QM_UI_DIST = the built interface,
// QM_UI_HOST = the host program, QM_UI_ARTIFACTS = where the screenshots go)
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import path from "node:path";
import { describe, it } from "node:test";
import { git, gitWork } from "./git_remotes.mjs";
import { browserSuite, expectEventually } from "./host.mjs";

const suite = browserSuite();
const { shot, unlockedSession } = suite;

const { work, remote } = gitWork("qm-secrets-page-");

// A remote whose one commit ignores the .env files, and this device's clone of it.
function clonedProject(name) {
  const { url, bare } = remote(name, { ".gitignore": ".env\n.env.*\n" });
  const clone = path.join(work, name);
  git(work, "clone", "-q", bare, clone);
  return { url, clone };
}

// The first toast that shows the text.
const toast = (page, text) => page.locator(".toast").filter({ hasText: text }).first();

describe("Repository secret files", () => {
  it("tracks, stores edits, resolves a conflict with masked values and stops tracking", async () => {
    const { host, open } = await unlockedSession();
    const { url, clone } = clonedProject("app");
    const env = path.join(clone, ".env");
    writeFileSync(env, "API_KEY=sk-live-abcdefgh1234\nDEBUG=1\n", { mode: 0o640 });
    const trackedMode = statSync(env).mode & 0o777;
    writeFileSync(path.join(clone, ".env.local"), "LOCAL_ONLY=yes\n");
    mkdirSync(path.join(clone, "config"));
    writeFileSync(path.join(clone, "config", "secrets.yml"), "token: abc\n");
    const repo = await host.invoke("create_item", { itemType: "git_repo", data: { name: "app", url } });
    await host.invoke("repo_set_local", { id: repo.id, localPath: clone, autoPull: null, hidden: null });
    await host.invoke("create_item", { itemType: "git_repo", data: { name: "lib", url: "git@example.com:team/lib.git" } });

    const page = await open();
    await page.getByRole("button", { name: /^仓库/ }).click();
    const repoRow = page.locator('.repo-row[data-repo="app"]');
    await repoRow.getByRole("button", { name: "更多" }).click();
    await page.getByRole("menuitem", { name: "密档…" }).click();
    const panel = page.getByRole("dialog", { name: /密档 · app/ });
    await panel.getByText("还没有跟踪任何密档。").waitFor();
    await panel.getByText(/^自动双向同步/).waitFor();

    // The scan offers both .env files, the local one as this device's own; a path typed with
    // backslashes and a leading dot-slash joins the list, ticked, as one git does not ignore.
    await panel.getByRole("button", { name: "扫描候选文件" }).click();
    const add = page.getByRole("dialog", { name: /添加密档/ });
    const candidate = (p) => add.locator(`.secret-candidate[data-path="${p}"]`);
    await candidate(".env").waitFor();
    await expectEventually(() => candidate(".env").getByRole("radio", { name: "多机" }).getAttribute("aria-checked"), "true");
    await expectEventually(() => candidate(".env.local").getByRole("radio", { name: "本机" }).getAttribute("aria-checked"), "true");
    await expectEventually(() => candidate(".env.local").getByRole("checkbox").getAttribute("aria-checked"), "true");
    await add.getByLabel("手动添加的路径").fill(".\\config\\secrets.yml");
    await add.getByLabel("手动添加的路径").press("Enter");
    await candidate("config/secrets.yml").getByText("没被 git 忽略，会加进本机排除").waitFor();
    await expectEventually(() => candidate("config/secrets.yml").getByRole("checkbox").getAttribute("aria-checked"), "true");
    await shot(page, "secrets-add");
    await add.getByRole("button", { name: "添加 3 个" }).click();
    await toast(page, "已添加 3 个密档").waitFor();

    const fileRow = (p) => panel.locator(`.secret-row[data-path="${p}"]`);
    for (const p of [".env", ".env.local", "config/secrets.yml"]) await fileRow(p).getByText("已同步").waitFor();
    await fileRow(".env.local").getByText("本机", { exact: true }).waitFor();
    // The exclude rule went into the clone's own exclude file, and git now ignores the path.
    assert.match(git(clone, "check-ignore", "config/secrets.yml"), /config\/secrets\.yml/);
    assert.equal(git(clone, "status", "--porcelain"), "");

    // An edit on disk waits for the file to settle and is then stored by the pass. The edit is
    // made again until a pass saw it fresh, however slow the machine is.
    let edits = 0;
    const editEnv = async () => {
      edits++;
      writeFileSync(env, `API_KEY=sk-live-abcdefgh1234\nDEBUG=${edits + 1}\n`);
      await host.invoke("secret_check");
    };
    await editEnv();
    while (!(await fileRow(".env").getByText("待保存").isVisible())) {
      const seen = await fileRow(".env")
        .getByText("待保存")
        .waitFor({ timeout: 2_000 })
        .then(() => true, () => false);
      if (!seen) await editEnv();
    }
    await expectEventually(() => fileRow(".env").getByRole("button", { name: "保存到保险库" }).count(), 0);
    await fileRow(".env").getByText("已同步").waitFor();

    for (const scheme of ["light", "dark"]) {
      await page.emulateMedia({ colorScheme: scheme });
      for (const width of [960, 1180]) {
        await page.setViewportSize({ width, height: 760 });
        await shot(page, `secrets-${width}-${scheme}`);
      }
    }
    await page.emulateMedia({ colorScheme: "light" });

    // The vault's copy changes as if another device had saved it, while this disk's copy
    // changed too: a conflict, counted on the row's badge and in the view of those waiting.
    const envId = (await host.invoke("secret_list", { repoId: repo.id })).find((f) => f.path === ".env").id;
    const { data } = await host.invoke("get_item", { id: envId });
    writeFileSync(env, "API_KEY=sk-live-disk00005678\nDEBUG=1\n");
    const vaultText = "API_KEY=sk-live-vault0009999\nDEBUG=1\nNEW=1\n";
    await host.invoke("update_item", {
      id: envId,
      data: { ...data, name: ".env", content: Buffer.from(vaultText).toString("base64"), edited_on: "laptop" },
    });
    await fileRow(".env").getByText("本机与保险库冲突").waitFor();
    await panel.locator(".dialog-footer").getByRole("button", { name: "关闭" }).click();
    await repoRow.getByRole("button", { name: "1 个密档待处理" }).waitFor();
    await page.locator(".filter-chip").filter({ hasText: "密档待处理 1" }).click();
    await page.locator('.repo-row[data-repo="lib"]').waitFor({ state: "detached" });
    await expectEventually(() => page.locator(".repo-row").count(), 1);
    await repoRow.getByRole("button", { name: "1 个密档待处理" }).click();

    await fileRow(".env").getByRole("button", { name: "处理冲突" }).click();
    const diff = page.getByRole("dialog", { name: /\.env/ });
    await diff.getByText("本机文件和保险库的版本不同。选定一版后，两边都改成它。").waitFor();
    const table = diff.locator("table.secret-keys");
    await table.locator("tr.differs", { hasText: "API_KEY" }).getByText("••••5678").waitFor();
    await table.locator("tr.differs", { hasText: "API_KEY" }).getByText("••••9999").waitFor();
    await table.locator("tr.differs", { hasText: "NEW" }).getByText("（无）").waitFor();
    await diff.getByText("另有 1 个键相同，展开").waitFor();
    const shown = await diff.innerText();
    for (const clear of ["sk-live-disk00005678", "sk-live-vault0009999", "sk-live-abcdefgh1234"])
      assert.ok(!shown.includes(clear), `${clear} is not shown`);
    for (const width of [960, 1180]) {
      await page.setViewportSize({ width, height: 760 });
      await shot(page, `secrets-diff-${width}`);
    }
    // The vault's copy changes again while the comparison is open: it is read again.
    const newerText = "API_KEY=sk-live-vault0007777\nDEBUG=1\nNEW=1\n";
    await host.invoke("update_item", {
      id: envId,
      data: { ...data, name: ".env", content: Buffer.from(newerText).toString("base64"), edited_on: "laptop" },
    });
    await table.locator("tr.differs", { hasText: "API_KEY" }).getByText("••••7777").waitFor();
    await diff.getByRole("button", { name: "用保险库版本" }).click();
    await toast(page, "已处理，其余版本存进了历史版本").waitFor();
    await fileRow(".env").getByText("已同步").waitFor();
    assert.equal(readFileSync(env, "utf8"), newerText);
    // The file keeps the permission bits it had when it was tracked.
    assert.equal(statSync(env).mode & 0o777, trackedMode);

    // With automatic sync off an edit waits for the user's save.
    await host.invoke("update_settings_cmd", { patch: { secret_auto: false } });
    await panel.locator(".dialog-footer").getByRole("button", { name: "关闭" }).click();
    // Nothing waits any more; the chosen view stays until it is left.
    await page.getByText("没有符合条件的仓库").waitFor();
    await page.locator(".filter-chip").filter({ hasText: "密档待处理 0" }).click();
    await repoRow.getByRole("button", { name: "3 个密档" }).waitFor();
    writeFileSync(path.join(clone, "config", "secrets.yml"), "token: def\n");
    await repoRow.getByRole("button", { name: "更多" }).click();
    await page.getByRole("menuitem", { name: "密档（3）" }).click();
    await panel.getByText(/^手动同步/).waitFor();
    await fileRow("config/secrets.yml").getByText("本机有改动").waitFor();
    await fileRow("config/secrets.yml").getByRole("button", { name: "保存到保险库" }).click();
    await toast(page, "已保存到保险库").waitFor();
    await fileRow("config/secrets.yml").getByText("已同步").waitFor();

    // A file whose comparison is open and that stops being tracked elsewhere is gone from it.
    writeFileSync(path.join(clone, "config", "secrets.yml"), "token: ghi\n");
    await host.invoke("secret_check");
    await fileRow("config/secrets.yml").getByText("本机有改动").waitFor();
    await fileRow("config/secrets.yml").getByRole("button", { name: "更多" }).click();
    await page.getByRole("menuitem", { name: "对比版本…" }).click();
    const yml = page.getByRole("dialog", { name: /config\/secrets\.yml/ });
    await yml.getByText("不是 KEY=VALUE 格式，无法逐项对比，只能按大小和修改时间判断。").waitFor();
    const ymlId = (await host.invoke("secret_list", { repoId: repo.id })).find((f) => f.path === "config/secrets.yml").id;
    await host.invoke("secret_untrack", { id: ymlId });
    await page.getByText("这个密档已经不在了").waitFor();
    await page.getByRole("dialog").getByRole("button", { name: "返回" }).first().click();
    await fileRow("config/secrets.yml").waitFor({ state: "detached" });

    // Stopping tracking asks first and leaves the file where it is.
    await fileRow(".env.local").getByRole("button", { name: "更多" }).click();
    await page.getByRole("menuitem", { name: "停止跟踪" }).click();
    const confirm = page.getByRole("dialog", { name: "停止跟踪 .env.local？" });
    await confirm.getByRole("button", { name: "停止跟踪" }).click();
    await toast(page, "已停止跟踪 .env.local").waitFor();
    await fileRow(".env.local").waitFor({ state: "detached" });
    assert.ok(existsSync(path.join(clone, ".env.local")));
    assert.deepEqual(
      (await host.invoke("secret_list", { repoId: repo.id })).map((f) => f.path).sort(),
      [".env"],
    );
  });
});
