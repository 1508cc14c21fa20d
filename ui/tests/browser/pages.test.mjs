// The API-keys and notes pages, the overview and the note form at the main window's smallest
// width and its default one, light and dark, in a real browser against the test host's back end:
// each page's style sheet lays the list and the open item side by side, the overview's cards
// within its grid and the form's fields within their card, without the page growing wider than
// the window. The shared controls: toasts that arrive together stand apart, and an input outside
// an input frame carries the frame itself.
// Usage: node --test tests/browser/pages.test.mjs   (QM_UI_DIST = the built interface,
// QM_UI_HOST = the host program, QM_UI_ARTIFACTS = where the screenshots go)
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { browserSuite, expectEventually } from "./host.mjs";

const suite = browserSuite();
const { shot, unlockedSession } = suite;

// The main window's smallest width and the one it opens with.
const kWidths = [960, 1180];
const kSchemes = ["light", "dark"];
const kPages = [
  { nav: /^API Keys/, name: "api-keys", title: "openai/prod" },
  { nav: /^笔记/, name: "notes", title: "router" },
];

describe("item pages", () => {
  it("lay out the list beside the open item at every width and scheme", async () => {
    const { host, open } = await unlockedSession();
    await host.invoke("create_item", {
      itemType: "api_key",
      data: { name: "openai/prod", key: "sk-proj-0123456789abcdWXYZ", tags: ["work"] },
    });
    await host.invoke("create_item", {
      itemType: "note",
      data: { title: "router", format: "plain", body: "admin / the sticker on its back" },
    });
    const page = await open();
    for (const scheme of kSchemes) {
      await page.emulateMedia({ colorScheme: scheme });
      for (const width of kWidths) {
        await page.setViewportSize({ width, height: 760 });
        for (const p of kPages) {
          await page.getByRole("button", { name: p.nav }).click();
          await page.locator(".item-detail").getByRole("heading", { name: p.title }).waitFor();
          const layout = await page.evaluate(() => {
            const box = (selector) => document.querySelector(selector).getBoundingClientRect();
            const list = box(".items-list");
            const pane = box(".items-pane");
            return {
              listRight: list.right,
              paneLeft: pane.left,
              paneRight: pane.right,
              pageWidth: document.documentElement.scrollWidth,
              dark: document.documentElement.classList.contains("dark"),
            };
          });
          const where = `${p.name} at ${width} px, ${scheme}`;
          assert.equal(layout.dark, scheme === "dark", where);
          assert.ok(layout.paneLeft >= layout.listRight, `${where}: the pane is beside the list`);
          assert.ok(layout.paneRight <= width, `${where}: the pane ends inside the window`);
          assert.ok(layout.pageWidth <= width, `${where}: the page is no wider than the window`);
          await shot(page, `${p.name}-${width}-${scheme}`);
        }
      }
    }
  });
});

// The boxes of the elements that must stay inside a container's content box (its padding
// excluded), as the page lays them out.
async function overruns(page, container, inner) {
  return page.evaluate(
    ([container, inner]) => {
      const box = document.querySelector(container);
      const style = getComputedStyle(box);
      const rect = box.getBoundingClientRect();
      const right = rect.right - parseFloat(style.paddingRight) - parseFloat(style.borderRightWidth);
      return [...box.querySelectorAll(inner)]
        .map((el) => ({ what: el.className || el.tagName, right: el.getBoundingClientRect().right }))
        .filter((el) => el.right > right + 0.5)
        .map((el) => `${el.what} ends at ${el.right}, past ${right}`);
    },
    [container, inner],
  );
}

describe("overview and note form", () => {
  it("keep their cards and fields inside their frames at every width and scheme", async () => {
    const { open } = await unlockedSession();
    const page = await open();
    for (const scheme of kSchemes) {
      await page.emulateMedia({ colorScheme: scheme });
      for (const width of kWidths) {
        await page.setViewportSize({ width, height: 760 });
        const where = `at ${width} px, ${scheme}`;
        await page.getByRole("button", { name: /^概览/ }).click();
        await page.getByText("零知识加密").waitFor();
        assert.deepEqual(await overruns(page, ".page", ".stat-grid, .overview-columns, .overview-columns .card"), [], `overview ${where}`);
        assert.ok(await page.evaluate(() => document.documentElement.scrollWidth) <= width, `overview ${where}: no wider than the window`);
        await shot(page, `overview-${width}-${scheme}`);

        await page.getByRole("button", { name: /^笔记/ }).click();
        await page.getByRole("button", { name: "新建笔记" }).first().click();
        await page.getByPlaceholder("如 路由器设置、读书笔记").waitFor();
        await shot(page, `note-form-${width}-${scheme}`);
        assert.deepEqual(await overruns(page, ".items-pane", ".editor-grid .field, .editor-grid .input-wrap, .editor-grid .tag-input, .editor-grid .segmented"), [], `note form ${where}`);
        await page.getByRole("button", { name: "取消" }).click();
      }
    }
  });
});

describe("shared controls", () => {
  it("stand toasts that arrive together one above the other", async () => {
    const { host, open } = await unlockedSession();
    await host.invoke("create_item", { itemType: "api_key", data: { name: "openai/prod", key: "sk-proj-0123456789abcdWXYZ" } });
    const page = await open();
    await page.getByRole("button", { name: /^API Keys/ }).click();
    const copy = page.locator(".item-detail").getByRole("button", { name: "复制", exact: true });
    await copy.click();
    await copy.click();
    const toasts = page.locator('[data-sonner-toast][data-visible="true"]');
    await page.waitForFunction(() => document.querySelectorAll('[data-sonner-toast][data-visible="true"]').length === 2);
    // Measured once they have come to rest.
    await page.waitForFunction(() => [...document.querySelectorAll("[data-sonner-toast]")].every((t) => t.getAnimations().length === 0));
    const [lower, upper] = await toasts.evaluateAll((all) =>
      all.map((t) => t.getBoundingClientRect()).sort((a, b) => b.top - a.top).map((r) => ({ top: r.top, bottom: r.bottom })),
    );
    assert.ok(upper.bottom <= lower.top, `the toast ending at ${upper.bottom} lies over the one starting at ${lower.top}`);
  });

  it("frame an input that stands alone like the inputs in a frame", async () => {
    const { open } = await unlockedSession();
    const page = await open();
    await page.getByRole("button", { name: /^Web Apps/ }).click();
    await page.getByRole("button", { name: "添加 Web App" }).first().click();
    const dialog = page.getByRole("dialog", { name: "添加 Web App" });
    for (const id of ["webapp-name", "webapp-url"]) {
      const border = await dialog.locator(`#${id}`).evaluate((el) => {
        const style = getComputedStyle(el);
        return `${style.borderTopWidth} ${style.borderTopStyle}`;
      });
      assert.equal(border, "1px solid", `#${id}`);
    }
  });

  it("keep a dialog's buttons in sight when the dialog scrolls in a low window", async () => {
    const { open } = await unlockedSession();
    const page = await open();
    await page.setViewportSize({ width: 960, height: 480 });
    await page.getByRole("button", { name: /^Web Apps/ }).click();
    await page.getByRole("button", { name: "添加 Web App" }).first().click();
    const dialog = page.getByRole("dialog", { name: "添加 Web App" });
    const add = dialog.getByRole("button", { name: "添加", exact: true });
    await add.waitFor();
    const [box, button] = [await dialog.boundingBox(), await add.boundingBox()];
    await expectEventually(() => dialog.evaluate((el) => el.scrollHeight > el.clientHeight), true, "the dialog scrolls");
    assert.ok(button.y + button.height <= box.y + box.height, `the button ends at ${button.y + button.height}, below the dialog's ${box.y + box.height}`);
  });
});
