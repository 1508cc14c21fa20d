// Every page of the main window's sidebar, the about page and every window kind open into their
// own content.
// Usage: node --test tests/browser/opened.test.mjs   (QM_UI_DIST, QM_UI_HOST, QM_UI_ARTIFACTS as
// for the other browser files)
import { describe, it } from "node:test";
import { browserSuite } from "./host.mjs";

const suite = browserSuite();
const { unlockedSession } = suite;

// The sidebar's entries by their label, and the heading each page shows.
const kPages = [
  { nav: "概览", heading: "概览" },
  { nav: "API Keys", heading: "API Keys" },
  { nav: "私钥", heading: "私钥" },
  { nav: "笔记", heading: "笔记" },
  { nav: "文件保险箱", heading: "文件保险箱" },
  { nav: "仓库", heading: "仓库" },
  { nav: "AI 余量", heading: "AI 余量" },
  { nav: "Web Apps", heading: "Web Apps" },
  { nav: "回收站", heading: "回收站" },
  { nav: "同步与设备", heading: "同步与设备" },
  { nav: "设置", heading: "设置" },
];

// Each window kind with a text only its own content shows; the preview window asked for a file
// the vault does not hold says so.
const kWindows = [
  { hash: "#/panel", shows: "搜索 Key、笔记、仓库…" },
  { hash: "#/confirm", shows: "没有待确认的请求" },
  { hash: "#/webapp", shows: "从快捷面板或主窗口打开" },
  { hash: "#/preview", shows: "没有选择文件" },
  { hash: "#/preview?id=00000000-0000-7000-8000-000000000000", shows: "打不开这个文件" },
];

const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

describe("every page and window", () => {
  it("opens into its own content", async () => {
    const { open } = await unlockedSession();
    let page = await open();
    for (const p of kPages) {
      await page.getByRole("button", { name: new RegExp(`^${escape(p.nav)}`) }).click();
      await page.getByRole("heading", { name: new RegExp(`^${escape(p.heading)}`) }).first().waitFor();
    }
    await page.getByRole("button", { name: /^设置/ }).click();
    await page.getByRole("button", { name: /关于 Quivermarsh/ }).click();
    await page.getByRole("heading", { name: "关于" }).waitFor();
    await page.getByText("数据目录").waitFor();

    for (const w of kWindows) {
      page = await open(w.hash);
      await page.getByText(w.shows).or(page.getByPlaceholder(w.shows)).first().waitFor();
    }
  });
});
