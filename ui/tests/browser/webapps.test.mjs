// The web-apps page and the web-app window's bar in a real browser against the program's own
// back end in the test host, which records what the web-app window is asked: apps added through
// the editor (its inline errors and the limit), moved, edited, opened and deleted, and the bar
// following the shown app and hiding on Escape.
// Usage: node --test tests/browser/webapps.test.mjs   (QM_UI_DIST = the built interface,
// QM_UI_HOST = the host program, QM_UI_ARTIFACTS = where the screenshots go)
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { browserSuite, expectEventually } from "./host.mjs";

const suite = browserSuite();
const { shot, unlockedSession } = suite;

const fieldError = (dialog, text) => dialog.locator(".field-error", { hasText: text });
const cardNames = (page) => page.locator(".webapp-card-name").allInnerTexts();

describe("web apps", () => {
  it("adds, moves, edits, opens and deletes apps, showing the back end's refusals in the editor", async () => {
    const { host, open } = await unlockedSession();
    const page = await open();
    await page.getByRole("button", { name: /^Web Apps/ }).click();
    await page.getByText("还没有 Web App").waitFor();
    await suite.shots(page, "webapps-empty");

    await page.getByRole("button", { name: "添加第一个 Web App" }).click();
    const editor = page.getByRole("dialog");
    await editor.getByRole("button", { name: "添加", exact: true }).click();
    await fieldError(editor, "请填写网址").waitFor();
    await editor.locator("#webapp-url").fill("ftp://files.example");
    await editor.getByRole("button", { name: "添加", exact: true }).click();
    await fieldError(editor, "只支持 http / https 网址").waitFor();
    await editor.locator("#webapp-url").fill("exa mple.com");
    await expectEventually(() => editor.locator(".field-error").count(), 0, "typing clears the error");
    await editor.getByRole("button", { name: "添加", exact: true }).click();
    await fieldError(editor, "网址里不能有空格").waitFor();
    await editor.getByRole("button", { name: "GitHub" }).click();
    await shot(page, "webapps-editor");
    await editor.getByRole("button", { name: "添加", exact: true }).click();
    await page.getByText("已添加 Web App").waitFor();
    await page.locator(".webapp-card").filter({ hasText: "github.com" }).waitFor();

    // Five more through the back end: the sixth card has no number shortcut.
    for (const name of ["Linear", "Notion", "Wiki", "Admin", "Docs"])
      await host.invoke("webapp_save", { id: null, name, url: `${name.toLowerCase()}.example` });
    await page.locator(".webapp-card").nth(5).waitFor();
    await expectEventually(() => cardNames(page), ["GitHub", "Linear", "Notion", "Wiki", "Admin", "Docs"]);
    await expectEventually(() => page.locator(".webapp-card").nth(4).innerText(), /面板 Ctrl\+9 直接打开/);
    await expectEventually(() => page.locator(".webapp-card").nth(5).innerText(), /在快捷面板里点图标打开/);
    await expectEventually(() => page.locator(".webapp-card").first().getByRole("button", { name: "上移" }).isDisabled(), true);
    await expectEventually(() => page.locator(".webapp-card").last().getByRole("button", { name: "下移" }).isDisabled(), true);

    await page.locator(".webapp-card").first().getByRole("button", { name: "下移" }).click();
    await page.waitForFunction(() => document.querySelector(".webapp-card-name")?.textContent === "Linear");
    await expectEventually(async () => (await cardNames(page)).slice(0, 2), ["Linear", "GitHub"]);

    await page.locator(".webapp-card").filter({ hasText: "Wiki" }).getByRole("button", { name: "编辑" }).click();
    await editor.locator("#webapp-name").fill("Team wiki");
    await editor.getByRole("button", { name: "保存" }).click();
    await page.getByText("已保存").first().waitFor();
    await page.locator(".webapp-card-name", { hasText: "Team wiki" }).waitFor();

    // Up to twelve; the thirteenth is refused with the back end's message.
    for (let i = 0; i < 6; i++) await host.invoke("webapp_save", { id: null, name: "", url: `app${i}.example` });
    await page.locator(".webapp-card").nth(11).waitFor();
    await page.getByRole("button", { name: "添加 Web App" }).first().click();
    await editor.locator("#webapp-url").fill("thirteen.example");
    await editor.getByRole("button", { name: "添加", exact: true }).click();
    await fieldError(editor, "最多添加 12 个 Web App").waitFor();
    await editor.getByRole("button", { name: "取消" }).click();

    for (const scheme of ["light", "dark"]) {
      await page.emulateMedia({ colorScheme: scheme });
      for (const width of [960, 1180]) {
        await page.setViewportSize({ width, height: 760 });
        const pageWidth = await page.evaluate(() => document.documentElement.scrollWidth);
        assert.ok(pageWidth <= width, `the page fits ${width} px`);
        await shot(page, `webapps-${width}-${scheme}`);
      }
    }
    await page.emulateMedia({ colorScheme: "light" });

    const github = page.locator(".webapp-card").filter({ hasText: "github.com" });
    await github.getByRole("button", { name: "打开" }).click();
    await expectEventually(async () => (await host.record()).webappWindowVisible, true, "the web-app window is shown");
    const record = await host.record();
    assert.ok(record.webappRequests.includes("build_window"));
    assert.ok(record.webappRequests.some((r) => r.startsWith("create ") && r.endsWith(" https://github.com/")));

    await github.getByRole("button", { name: "删除" }).click();
    const confirm = page.getByRole("dialog");
    await confirm.getByText("删除 GitHub？").waitFor();
    await confirm.getByRole("button", { name: "删除" }).click();
    await page.getByText("已删除 GitHub").waitFor();
    // The toast can come before the list is read again: wait for the card to go.
    await page.locator(".webapp-card").filter({ hasText: "github.com" }).waitFor({ state: "detached" });
    // The shown app is gone: the first remaining one takes its place.
    await expectEventually(async () => (await host.record()).webappShown.length, 1);
  });

  it("shows the shown app in the window's bar, switches apps and hides on Escape", async () => {
    const { host, open } = await unlockedSession();
    const [first] = await host.invoke("webapp_save", { id: null, name: "Linear", url: "https://linear.app/team" });
    const list = await host.invoke("webapp_save", { id: null, name: "", url: "https://www.notion.so/" });
    const page = await open("#/webapp");
    await page.getByText("从快捷面板或主窗口打开").waitFor();
    await expectEventually(() => page.getByRole("button", { name: "后退" }).isDisabled(), true);

    await host.invoke("webapp_open", { id: first.id });
    await page.locator(".webapp-current-name", { hasText: "Linear" }).waitFor();
    await page.locator(".webapp-current-url", { hasText: "linear.app/team" }).waitFor();
    const bar = await page.locator(".webapp-bar").boundingBox();
    assert.equal(bar.height, 52, "the bar meets the child views at 52 px");
    await page.setViewportSize({ width: 1120, height: 200 });
    await page.locator(".webapp-bar").screenshot({ path: `${process.env.QM_UI_ARTIFACTS ?? "ui-screenshots"}/webapp-bar.png` });

    await page.getByRole("button", { name: "切换到 notion.so" }).click();
    await page.locator(".webapp-current-name", { hasText: "notion.so" }).waitFor();
    assert.equal(await host.invoke("webapp_active"), list[1].id);

    await page.keyboard.press("Escape");
    await expectEventually(async () => (await host.record()).webappWindowVisible, false);
  });
});
