// The API-key page in a real browser (Debian's Chromium) against the program's own back end in
// the test host (qm-ui-host): a key added through the form, its provider and masked value, its
// export lines copied and run in a real shell, and the groups it is moved through.
// Usage: node --test tests/browser/api_keys.test.mjs   (QM_UI_DIST = the built interface,
// QM_UI_HOST = the host program, QM_UI_ARTIFACTS = where the screenshots go)
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { describe, it } from "node:test";
import { browserSuite, choose, expectEventually } from "./host.mjs";

const suite = browserSuite();
const { shot, unlockedSession } = suite;

// An OpenAI project key holding what a shell would take for quoting or code.
const kKey = "sk-proj-it's$(touch pwned)`id`0123456789WXYZ";

// The value the shell's environment holds for the variable after running the lines.
function shellValue(lines, name) {
  const run = spawnSync("sh", [], { input: `${lines}printf '%s' "$${name}"`, encoding: "utf8" });
  assert.equal(run.status, 0, run.stderr);
  return run.stdout;
}

const groupNames = async (host) => (await host.invoke("group_list", { kind: "api_key" })).map((g) => g.name);

describe("API keys", () => {
  it("adds a key, copies its export lines and moves it through a group that is renamed and deleted", async () => {
    const { host, open } = await unlockedSession();
    const page = await open();
    await page.getByRole("button", { name: /^API Keys/ }).click();
    await page.getByRole("button", { name: "新建 API Key" }).first().click();

    await page.locator("#field-name").fill("openai/prod");
    await page.locator("#field-key").fill(kKey);
    await page.getByText("按 Key 前缀识别为 OpenAI").waitFor();
    await page.getByRole("button", { name: "添加", exact: true }).click();

    const row = page.locator(".item-row").filter({ hasText: "openai/prod" });
    await row.waitFor();
    await expectEventually(() => row.locator(".row-sub").innerText(), "sk-proj-••••WXYZ");
    await expectEventually(() => row.locator(".badge").innerText(), "O");
    const detail = page.locator(".item-detail");
    await detail.getByRole("heading", { name: "openai/prod" }).waitFor();
    await detail.locator(".detail-chips").getByText("OpenAI", { exact: true }).waitFor();
    assert.ok(!(await page.content()).includes("0123456789"), "the key is never shown in clear");
    const [key] = await host.invoke("list_items", { itemType: "api_key" });
    assert.equal(key.provider, "openai");
    await shot(page, "api-keys");

    // The row's copy button names itself in the interface's own tooltip on hover.
    await row.hover();
    await row.getByRole("button", { name: "复制" }).hover();
    await page.getByRole("tooltip", { name: "复制" }).waitFor();
    await shot(page, "api-keys-tooltip");
    await page.mouse.move(0, 0, { steps: 8 });
    await page.getByRole("tooltip").waitFor({ state: "hidden" });

    await page.getByRole("button", { name: "环境变量" }).click();
    const panel = page.getByRole("dialog");
    await panel.locator(".var-row").filter({ hasText: "OPENAI_API_KEY" }).waitFor();
    await expectEventually(() => panel.locator(".var-row").innerText(), /sk-proj-••••WXYZ/);
    await shot(page, "api-keys-export");
    await panel.getByRole("button", { name: "复制 export 命令" }).click();
    await page.getByText("已复制 1 个环境变量").waitFor();
    const copied = await host.record();
    assert.equal(copied.clipboard, "export OPENAI_API_KEY='sk-proj-it'\\''s$(touch pwned)`id`0123456789WXYZ'\n");
    assert.equal(copied.clipboardTimers, 1, "the clipboard is cleared later");
    assert.equal(shellValue(copied.clipboard, "OPENAI_API_KEY"), kKey);

    // Into a new group from the editor.
    await detail.getByRole("button", { name: "编辑" }).click();
    await choose(page.locator("#field-group_id"), "新建分组…");
    await page.getByPlaceholder("新分组名称，如 work").fill("Work");
    await page.getByRole("button", { name: "保存", exact: true }).click();
    await row.locator(".row-group").filter({ hasText: "Work" }).waitFor();
    await page.locator(".group-chips").getByRole("button", { name: /^Work 1/ }).waitFor();
    assert.deepEqual(await groupNames(host), ["Work"]);
    const [work] = await host.invoke("group_list", { kind: "api_key" });
    assert.equal((await host.invoke("get_item", { id: key.id })).data.group_id, work.id);

    // The group as this computer's current group, with the key behind Codex.
    await choose(page.getByLabel("当前组", { exact: true }), "Work");
    await page.getByText("本机当前组：Work").waitFor();
    await page.getByRole("button", { name: "环境变量" }).click();
    await panel.getByRole("heading", { name: "环境变量 · 当前组「Work」" }).waitFor();
    await choose(panel.getByLabel("Codex / OpenAI SDK"), /^openai\/prod · /);
    await panel.getByText("Responses · https://api.openai.com/v1").waitFor();
    assert.deepEqual((await host.invoke("get_settings")).api_key_targets, { [work.id]: { claude_code: null, openai: key.id } });
    await panel.getByRole("button", { name: "复制 export 命令" }).click();
    // The key's own OPENAI_API_KEY gives way to the tool's.
    await page.getByText("已复制 2 个环境变量").waitFor();
    const lines = (await host.record()).clipboard;
    assert.equal(shellValue(lines, "OPENAI_BASE_URL"), "https://api.openai.com/v1");
    assert.equal(shellValue(lines, "OPENAI_API_KEY"), kKey);

    // Renamed in the group manager.
    await page.getByRole("button", { name: "管理分组" }).click();
    const manager = page.getByRole("dialog");
    await manager.getByLabel("分组名").fill("Team");
    await shot(page, "api-keys-groups");
    await manager.getByRole("button", { name: "保存" }).click();
    await page.getByText("分组已保存").waitFor();
    await row.locator(".row-group").filter({ hasText: "Team" }).waitFor();
    assert.deepEqual(await host.invoke("group_list", { kind: "api_key" }), [{ id: work.id, name: "Team" }]);

    // Deleted: the key becomes shared again, its group id kept.
    await page.getByRole("button", { name: "管理分组" }).click();
    await manager.getByRole("button", { name: "删除分组" }).click();
    await manager.getByText("将删除 「Team」：组里的 1 个 Key变成公用").waitFor();
    await manager.getByRole("button", { name: "保存" }).click();
    await manager.waitFor({ state: "detached" });
    await row.locator(".row-group").waitFor({ state: "detached" });
    assert.deepEqual(await groupNames(host), []);
    assert.equal((await host.invoke("get_item", { id: key.id })).data.group_id, work.id);
    assert.equal((await host.invoke("list_trash")).length, 1, "the group is in the trash");
    await detail.getByText("分组已删除，按公用处理").waitFor();
    await shot(page, "api-keys-ungrouped");
  });

  it("states the clipboard delay that the settings hold", async () => {
    const { host, open } = await unlockedSession();
    await host.invoke("update_settings_cmd", { patch: { clipboard_clear_secs: 60 } });
    const page = await open();
    await page.getByRole("button", { name: /^API Keys/ }).click();
    await page.getByText("复制后 60 秒自动清空剪贴板，明文不经过界面").waitFor();
    assert.equal(await page.getByText(/30 秒/).count(), 0);
    await page.getByRole("button", { name: "环境变量" }).click();
    await page.getByRole("dialog").getByText(/剪贴板 60 秒后清空。/).waitFor();
  });
});
