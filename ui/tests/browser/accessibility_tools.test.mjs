// The tools' pages of the sidebar with items in them (repositories, AI quota, web apps), the
// trash, sync, the settings and the about page, one open dialog on each, checked by the
// accessibility engine (axe-core) as accessibility_pages.test.mjs checks the vault's pages: at
// the window's minimum size and its default one, light and dark, no critical or serious
// violation of the WCAG 2 A and AA rules.
// Usage: node --test tests/browser/accessibility_tools.test.mjs   (QM_UI_DIST, QM_UI_HOST,
// QM_UI_ARTIFACTS, QM_TEST_ACCOUNT_SERVER, QM_TEST_QUOTA_SERVER as for the other browser files)
import { describe, it } from "node:test";
import { kTestPassword, pagesSuite } from "./a11y_pages_setup.mjs";

const suite = pagesSuite();

describe("accessibility of the tools' pages", () => {
  it("holds on every page and in a dialog of each", async () => {
    const { host, page, check, done, dialog, closeDialog, goTo } = await suite.seededSession();
    await page.getByRole("heading", { name: "已过期" }).waitFor();

    await goTo("仓库");
    await page.locator('.repo-row[data-repo="app"]').waitFor();
    await check("repositories");
    await page.getByRole("button", { name: "添加", exact: true }).click();
    await page.getByRole("menuitem", { name: "添加仓库" }).click();
    await dialog.waitFor();
    await check("repositories: editor");
    await closeDialog();

    await goTo("AI 余量");
    await page.locator(".quota-card").filter({ hasText: "DeepSeek" }).getByText("余量不足").waitFor();
    await check("AI quota");
    await page.getByRole("button", { name: "添加订阅" }).first().click();
    await dialog.waitFor();
    await check("AI quota: editor");
    await closeDialog();

    await goTo("Web Apps");
    await page.getByText("GitHub").first().waitFor();
    await check("web apps");
    await page.getByRole("button", { name: "添加 Web App" }).first().click();
    await dialog.waitFor();
    await check("web apps: editor");
    await closeDialog();

    await goTo("回收站");
    await page.getByText("old note").waitFor();
    await check("trash");
    await page.locator(".list-row").filter({ hasText: "old note" }).getByRole("button", { name: "彻底删除" }).click();
    await dialog.waitFor();
    await check("trash: delete confirmation");
    await closeDialog();

    await goTo("同步与设备");
    await check("sync, not connected");
    await host.invoke("sync_connect", { email: "dev@example.test", password: kTestPassword, inviteCode: null, mode: "register" });
    await page.getByRole("button", { name: "断开" }).click();
    await dialog.waitFor();
    await check("sync: disconnect confirmation");
    await closeDialog();
    await check("sync, connected");

    await goTo("设置");
    await check("settings");
    // The settings open no dialog of their own; the about page's danger zone does.
    await page.getByText("关于 Quivermarsh").click();
    await page.getByRole("button", { name: "高级" }).click();
    await check("about");
    await page.getByRole("button", { name: "清除本机数据…" }).click();
    await dialog.waitFor();
    await check("about: clear data");
    await closeDialog();
    done();
  });
});
