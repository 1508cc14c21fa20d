// The page a web app shows for an address that does not load, as the program draws it
// (qm-site-error-page, with the tokens the build takes from src/styles/tokens.css), in a real
// browser: the accessibility engine's rules of the other views at the window's minimum and
// default size, light and dark, and its "重试" drawn as the interface's own primary button.
// Usage: node --test tests/browser/site_error_page.test.mjs   (QM_SITE_ERROR_PAGE, QM_UI_DIST,
// QM_UI_HOST, QM_UI_ARTIFACTS as for the other browser files)
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { describe, it } from "node:test";
import { checker } from "./axe_check.mjs";
import { browserSuite } from "./host.mjs";

const suite = browserSuite();
const { shot } = suite;
const program = process.env.QM_SITE_ERROR_PAGE ?? path.resolve("../build/ui/qm-site-error-page");

// The page for an address whose server is not found, with the engine's detail line.
const errorPage = () =>
  execFileSync(program, [
    "https://intranet.example.invalid/dashboard?team=ops",
    "找不到这个网站的服务器，请检查地址和网络",
    "Error resolving “intranet.example.invalid”: Name or service not known",
  ]).toString("utf8");

// The face and label colours of a primary button, light and dark.
async function primaryFaces(page, selector) {
  const faces = {};
  for (const scheme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme: scheme });
    faces[scheme] = await page.locator(selector).evaluate((el) => {
      const style = getComputedStyle(el);
      return { face: style.backgroundImage, label: style.color };
    });
  }
  await page.emulateMedia({ colorScheme: "light" });
  return faces;
}

describe("the web apps' error page", () => {
  it("holds to the accessibility rules in both schemes and draws 重试 as the interface's primary button", async () => {
    // The page's own policy allows no script; the engine is injected past it.
    const context = await suite.browser.newContext({ bypassCSP: true, locale: "zh-CN", viewport: { width: 1180, height: 760 } });
    try {
      const page = await context.newPage();
      await page.setContent(errorPage());
      await page.getByRole("heading", { name: "无法打开这个网页" }).waitFor();
      const { check, done } = checker(page, shot);
      await check("web app error page");
      done();
      const retry = await primaryFaces(page, "#retry");

      const { open } = await suite.harness.session();
      const app = await open();
      await app.getByRole("heading", { name: "创建保险库" }).waitFor();
      const primary = await primaryFaces(app, "button.btn-primary");
      assert.deepEqual(retry, primary, "重试 is drawn as the interface's primary button");
    } finally {
      await context.close();
    }
  });
});
