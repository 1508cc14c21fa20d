// The vault's pages of the sidebar with items in them (the overview, API keys, SSH keys, notes
// and files), one open dialog on each, the search palette and the quick panel, checked by the
// accessibility engine (axe-core) in a real browser against the test host's back end at the
// window's minimum size and its default one, light and dark: no critical or serious violation
// of the WCAG 2 A and AA rules; a failure lists the rule, the view and the element. The tools'
// pages are in accessibility_tools.test.mjs.
// Usage: node --test tests/browser/accessibility_pages.test.mjs   (QM_UI_DIST, QM_UI_HOST,
// QM_UI_ARTIFACTS, QM_TEST_ACCOUNT_SERVER, QM_TEST_QUOTA_SERVER as for the other browser files)
import path from "node:path";
import { describe, it } from "node:test";
import { pagesSuite } from "./a11y_pages_setup.mjs";

const suite = pagesSuite();

describe("accessibility of the vault's pages", () => {
  it("holds on every page, in a dialog of each and in the search palette", async () => {
    const { host, page, check, done, dialog, closeDialog, goTo } = await suite.seededSession();

    await page.getByRole("heading", { name: "已过期" }).waitFor();
    await check("overview");
    await page.keyboard.press("Control+K");
    await dialog.getByRole("textbox").fill("o");
    await dialog.getByRole("option").first().waitFor();
    await check("search palette");
    await closeDialog();

    await goTo("API Keys");
    await page.locator(".item-row").filter({ hasText: "openai/prod" }).click();
    await page.locator(".item-detail").getByRole("heading", { name: "openai/prod" }).waitFor();
    await check("API keys");
    await page.getByRole("button", { name: "环境变量" }).click();
    await dialog.waitFor();
    await check("API keys: environment export");
    await closeDialog();

    await goTo("私钥");
    await page.getByText("deploy key").first().click();
    await check("SSH keys");
    await page.getByRole("button", { name: "生成新私钥" }).first().click();
    await dialog.waitFor();
    await check("SSH keys: generate");
    await closeDialog();

    await goTo("笔记");
    await page.locator(".item-row").filter({ hasText: "家里路由器" }).click();
    await page.locator(".entry-row").first().waitFor();
    await check("notes: password list");
    await page.getByRole("button", { name: "添加账号" }).first().click();
    await dialog.waitFor();
    await check("notes: account editor");
    await closeDialog();
    await page.locator(".item-row").filter({ hasText: "deploy steps" }).click();
    await page.locator(".item-detail").getByRole("heading", { name: "deploy steps" }).waitFor();
    await check("notes: note");

    await goTo("文件保险箱");
    await page.getByText("notes.txt").first().click();
    await page.locator(".file-detail").waitFor();
    await check("files");
    await host.drag("drop", [path.join(suite.files, "handbook.txt")]);
    await dialog.getByText("handbook.txt").waitFor();
    await check("files: import");
    await closeDialog();
    done();
  });

  it("holds in the quick panel", async () => {
    const { page, check, done } = await suite.seededSession("#/panel");
    await page.locator(".panel-row").filter({ hasText: "openai/prod" }).waitFor();
    await check("quick panel");
    done();
  });
});
