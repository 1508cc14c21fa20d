// Every page of the main window's sidebar, the about page and every window kind open into their
// own content, never into the empty state of a page or window that is not built. A row marked
// unbuilt names the work that builds it; that work removes the row.
// Usage: node --test tests/browser/opened.test.mjs   (QM_UI_DIST, QM_UI_HOST, QM_UI_ARTIFACTS as
// for the other browser files)
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { browserSuite } from "./host.mjs";

const suite = browserSuite();
const { unlockedSession } = suite;

const kUnbuiltPage = "这个页面还没有开放";
const kUnbuiltWindow = "这个窗口还没有开放";

// The sidebar's entries by their label, and the heading each page shows.
const kPages = [
  { nav: "概览", heading: "概览" },
  { nav: "API Keys", heading: "API Keys" },
  { nav: "私钥", heading: "私钥" },
  { nav: "笔记", heading: "笔记" },
  { nav: "文件保险箱", heading: "文件保险箱", unbuilt: "the encrypted files' page" },
  { nav: "仓库", heading: "仓库" },
  { nav: "AI 余量", heading: "AI 余量" },
  { nav: "Web Apps", heading: "Web Apps" },
  { nav: "回收站", heading: "回收站" },
  { nav: "同步与设备", heading: "同步与设备", unbuilt: "the sync and devices page" },
  { nav: "设置", heading: "设置" },
];

const kWindows = [
  { hash: "#/panel", shows: "搜索 Key、笔记、仓库…" },
  { hash: "#/confirm", shows: "没有待确认的请求" },
  { hash: "#/webapp", shows: null },
  { hash: "#/preview?id=00000000-0000-7000-8000-000000000000", shows: null, unbuilt: "the file preview window" },
];

const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

describe("every page and window", () => {
  it("opens into its own content", async () => {
    const { open } = await unlockedSession();
    let page = await open();
    for (const p of kPages) {
      await page.getByRole("button", { name: new RegExp(`^${escape(p.nav)}`) }).click();
      await page.getByRole("heading", { name: new RegExp(`^${escape(p.heading)}`) }).first().waitFor();
      const empty = await page.getByText(kUnbuiltPage).count();
      assert.equal(empty, p.unbuilt ? 1 : 0, p.unbuilt ? `${p.nav} is still to be built by ${p.unbuilt}` : `${p.nav} is open`);
    }
    await page.getByRole("button", { name: /^设置/ }).click();
    await page.getByRole("button", { name: /关于 Quivermarsh/ }).click();
    await page.getByRole("heading", { name: "关于" }).waitFor();
    assert.equal(await page.getByText(kUnbuiltPage).count(), 0, "the about page is open");

    for (const w of kWindows) {
      page = await open(w.hash);
      if (w.unbuilt) {
        await page.getByText(kUnbuiltWindow).waitFor();
        continue;
      }
      if (w.shows) await page.getByText(w.shows).or(page.getByPlaceholder(w.shows)).first().waitFor();
      else await page.locator("#root > *").first().waitFor();
      assert.equal(await page.getByText(kUnbuiltWindow).count(), 0, `${w.hash} is open`);
    }
  });
});
