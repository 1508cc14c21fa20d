// The browser-test host: serves the built interface on 127.0.0.1 and puts a bridge into each
// page that hands its calls to the fake back end and delivers the back end's events.
import { createReadStream, existsSync, statSync } from "node:fs";
import { createServer } from "node:http";
import path from "node:path";
import { chromium } from "playwright-core";
import { FakeBackend } from "./fake_backend.mjs";

const kTypes = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".mjs": "text/javascript",
  ".css": "text/css",
  ".png": "image/png",
  ".webp": "image/webp",
  ".woff2": "font/woff2",
  ".svg": "image/svg+xml",
};

// The same answer protocol as the program's bridge script: "o" JSON, "e" JSON error.
const kBridgeShim = `(() => {
  const listeners = new Map();
  async function invoke(cmd, args) {
    const json = JSON.stringify(args === undefined || args === null ? {} : args);
    const answer = await window.__qmHost(cmd, json);
    if (answer[0] === "o") return JSON.parse(answer.slice(1));
    throw JSON.parse(answer.slice(1));
  }
  function listen(name, callback) {
    if (!listeners.has(name)) listeners.set(name, new Set());
    listeners.get(name).add(callback);
    return () => listeners.get(name).delete(callback);
  }
  window.__qmDeliver = (name, payload) => {
    for (const cb of listeners.get(name) || []) cb({ event: name, payload });
  };
  window.__QM__ = Object.freeze({ invoke, listen });
})();`;

export async function startServer(dist) {
  const server = createServer((req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    const rel = decodeURIComponent(url.pathname === "/" ? "/index.html" : url.pathname);
    const file = path.join(dist, path.normalize(rel));
    if (!file.startsWith(dist) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "content-type": kTypes[path.extname(file)] ?? "application/octet-stream" });
    createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { server, origin: `http://127.0.0.1:${server.address().port}` };
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.QM_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--font-render-hinting=none"],
  });
}

// The browser side of the tests: one context and one page for the whole run (starting a page
// costs more than the tests themselves); each session gets a fresh back end and loads the
// interface anew, so nothing of an earlier test survives in the page.
export async function openHarness(browser) {
  const context = await browser.newContext({
    viewport: { width: 1180, height: 760 },
    locale: "zh-CN",
    timezoneId: "Asia/Shanghai",
  });
  let backend = null;
  await context.exposeBinding("__qmHost", (_source, cmd, json) => backend.handle(cmd, json));
  await context.addInitScript(kBridgeShim);
  const page = await context.newPage();
  page.on("pageerror", (e) => console.error("page error:", e.message));

  // A session: its back end answers the page from now on; open() loads a window's route.
  const session = async (origin, options = {}) => {
    backend = options.backend ?? new FakeBackend();
    const mine = backend;
    mine.onEvent((name, payload) => {
      if (backend !== mine) return;
      page.evaluate(([n, p]) => window.__qmDeliver && window.__qmDeliver(n, p), [name, payload]).catch(() => {});
    });
    await page.emulateMedia({ colorScheme: options.colorScheme ?? "light" });
    const open = async (hash = "#/main") => {
      await page.goto("about:blank");
      await page.goto(`${origin}/index.html${hash}`, { waitUntil: "domcontentloaded" });
      return page;
    };
    return { backend: mine, open };
  };
  return { session, close: () => context.close() };
}
