// The browser tests' side of the test host (qm-ui-host): starts one host per session over a
// fresh data folder, drives Debian's Chromium against it, and calls the host's back end
// directly where a test prepares the vault or checks what the platform layer was asked.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { after, before } from "node:test";
import { isDeepStrictEqual } from "node:util";
import { chromium } from "playwright-core";

// A running host: its origin, the run's key, and the back end's data folder. `env` adds to the
// host's environment (QM_SERVER_URL names the account server it reaches).
// `args` adds to the host's options (--quota-port and --quota-ca name the quota test server).
export async function startHost({ program, dist, data, env = {}, args = [] }) {
  const own = data === undefined;
  const folder = data ?? mkdtempSync(path.join(os.tmpdir(), "qm-ui-host-"));
  const child = spawn(program, ["--dist", dist, "--data", folder, ...args], {
    stdio: ["pipe", "pipe", "inherit"],
    env: { ...process.env, ...env },
  });
  const first = await new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.once("line", resolve);
    child.once("exit", (code) => reject(new Error(`qm-ui-host ended with ${code} before listening`)));
  });
  // agent: the socket of the host's SSH agent over its vault, or null.
  const { port, key, agent } = JSON.parse(first);
  const origin = `http://127.0.0.1:${port}`;
  const headers = { "x-qm-key": key };

  // Calls a command as a page of the main window would; resolves with the result, rejects
  // with the command's error value.
  const invoke = async (cmd, args = {}) => {
    const answer = await fetch(`${origin}/__qm/invoke/${cmd}`, {
      method: "POST",
      headers: { ...headers, "content-type": "application/json", "x-qm-window": "main" },
      body: JSON.stringify(args),
    });
    const value = JSON.parse(await answer.text());
    if (answer.headers.get("x-qm-answer") === "ok") return value;
    throw value;
  };
  // What the host's platform layer recorded: clipboard, window actions, dialogs, events sent.
  const record = async () => (await fetch(`${origin}/__qm/record`, { headers })).json();
  // What the user does in the next dialog: the paths chosen (none cancels) or, for a question,
  // whether it is accepted.
  const answerDialog = async ({ paths = [], accepted = false } = {}) => {
    const answer = await fetch(`${origin}/__qm/dialog-answer`, {
      method: "POST",
      headers: { ...headers, "content-type": "application/json" },
      body: JSON.stringify({ paths, accepted }),
    });
    if (!answer.ok) throw new Error(await answer.text());
  };

  // Holds every call to the host's credential store (true) until it is let go (false), as the
  // system keyring holds them while its own unlock prompt is open.
  const holdKeyring = async (held) => {
    const answer = await fetch(`${origin}/__qm/keyring`, { method: "POST", headers, body: held ? "hold" : "release" });
    if (!answer.ok) throw new Error(await answer.text());
  };

  // Files of another program dragged over the main window, as the desktop window tells its
  // page: phase "enter", "leave" or "drop" with the local paths.
  const drag = async (phase, paths = []) => {
    const answer = await fetch(`${origin}/__qm/drag`, {
      method: "POST",
      headers: { ...headers, "content-type": "application/json" },
      body: JSON.stringify({ phase, paths }),
    });
    if (!answer.ok) throw new Error(await answer.text());
  };

  // Ends the host; the data folder stays for a following host unless this one made it.
  const stop = async ({ keepData = !own } = {}) => {
    if (child.exitCode === null) {
      const ended = new Promise((resolve) => child.once("exit", resolve));
      child.stdin.end();
      await ended;
    }
    if (!keepData) rmSync(folder, { recursive: true, force: true });
  };
  return { origin, key, headers, data: folder, agent, invoke, record, answerDialog, holdKeyring, drag, stop };
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.QM_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--font-render-hinting=none"],
  });
}

// The browser side of the tests: one context and one page for the whole run (starting a page
// costs more than the tests themselves); each session gets its own host and loads the
// interface anew, so nothing of an earlier test survives in the page or the back end.
export async function openHarness(browser, { program, dist }) {
  const context = await browser.newContext({
    viewport: { width: 1180, height: 760 },
    locale: "zh-CN",
    timezoneId: "Asia/Shanghai",
  });
  // A loaded two-core machine can take many seconds for a step that takes a fraction of one
  // here; a wait that really fails only reports later.
  context.setDefaultTimeout(60_000);
  const page = await context.newPage();
  page.on("pageerror", (e) => console.error("page error:", e.message));
  const hosts = [];

  // A session over a new data folder, or over the folder of an earlier session's host
  // (options.data) as after a restart of the program; options.env goes to the host. open()
  // loads a window's route and waits until the page receives the back end's events.
  const session = async (options = {}) => {
    await page.goto("about:blank");
    for (const earlier of hosts) await earlier.stop({ keepData: true });
    const host = await startHost({ program, dist, data: options.data, env: options.env, args: options.args });
    hosts.push(host);
    await context.setExtraHTTPHeaders(host.headers);
    await page.emulateMedia({ colorScheme: options.colorScheme ?? "light" });
    const open = async (hash = "#/main") => {
      await page.goto("about:blank");
      await page.goto(`${host.origin}/index.html${hash}`, { waitUntil: "domcontentloaded" });
      await page.waitForFunction(() => window.__qmEventsOpen === true);
      return page;
    };
    return { host, open };
  };
  const close = async () => {
    await context.close();
    for (const host of hosts.reverse()) await host.stop();
  };
  return { session, close };
}

// Picks an option of one of the interface's selects by its shown text (a string matches it
// exactly): opens the list, clicks the option and waits for the list to close.
export async function choose(select, option) {
  await select.click();
  const list = select.page().getByRole("listbox");
  await list.getByRole("option", { name: option, exact: typeof option === "string" }).click();
  await list.waitFor({ state: "hidden" });
}

// Polls until the condition holds; the test's own time-out ends a wait that never does.
export async function until(condition) {
  while (!(await condition())) await new Promise((resolve) => setTimeout(resolve, 50));
}

// How long a read of the page waits for the state it expects: as long as a loaded machine can
// take for a back-end answer and the render after it.
const kSettleMs = 60_000;

// Reads the page again and again until `read` gives `expected` (equal in depth; a RegExp is
// matched against the text read), then asserts it. The page fills in after the back end
// answers, so a state read once may be the one before. A read that never gives it fails with
// its last value (or its last error) once the time above has gone by.
export async function expectEventually(read, expected, message) {
  const deadline = Date.now() + kSettleMs;
  const holds = (value) => (expected instanceof RegExp ? typeof value === "string" && expected.test(value) : isDeepStrictEqual(value, expected));
  for (;;) {
    let value;
    try {
      value = await read();
    } catch (error) {
      if (Date.now() > deadline) throw error;
      await new Promise((resolve) => setTimeout(resolve, 50));
      continue;
    }
    if (holds(value) || Date.now() > deadline) {
      if (expected instanceof RegExp) assert.match(value, expected, message);
      else assert.deepEqual(value, expected, message);
      return;
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// The master password of the vaults the suites create through the back end.
export const kTestPassword = "correct horse battery";

// One browser and one harness for a test file, started before its tests and closed after them
// (QM_UI_DIST = the built interface, QM_UI_HOST = the host program, QM_UI_ARTIFACTS = where the
// screenshots go). `harness` is set once the file's tests run.
export function browserSuite() {
  const dist = path.resolve(process.env.QM_UI_DIST ?? "dist");
  const program = process.env.QM_UI_HOST ?? path.resolve("../build/tests/ui_host/qm-ui-host");
  const artifacts = process.env.QM_UI_ARTIFACTS ?? path.resolve("ui-screenshots");
  mkdirSync(artifacts, { recursive: true });
  const suite = { harness: null, browser: null };
  before(async () => {
    suite.browser = await launchBrowser();
    suite.harness = await openHarness(suite.browser, { program, dist });
  });
  after(async () => {
    await suite.harness?.close();
    await suite.browser?.close();
  });
  // A screenshot of the page kept as a test artifact.
  suite.shot = (page, name) => page.screenshot({ path: path.join(artifacts, `${name}.png`) });
  // At the minimum and the default width, light and dark: the page no wider than the window,
  // and a screenshot of each ("{name}-{width}-{scheme}"); the page ends light at the default.
  suite.shots = async (page, name) => {
    for (const scheme of ["light", "dark"]) {
      await page.emulateMedia({ colorScheme: scheme });
      for (const width of [960, 1180]) {
        await page.setViewportSize({ width, height: 760 });
        const scrollWidth = await page.evaluate(() => document.documentElement.scrollWidth);
        if (scrollWidth > width) throw new Error(`${name} is ${scrollWidth} px wide in a ${width} px window`);
        await suite.shot(page, `${name}-${width}-${scheme}`);
      }
    }
    await page.emulateMedia({ colorScheme: "light" });
    await page.setViewportSize({ width: 1180, height: 760 });
  };
  // A session whose vault was created through the back end and is unlocked, as after a first
  // run; `kit` is the creation's answer.
  suite.unlockedSession = async (options) => {
    const s = await suite.harness.session(options);
    const kit = await s.host.invoke("create_vault", { password: kTestPassword, email: null, withRecoveryCode: false });
    return { ...s, kit };
  };
  return suite;
}

// The test account server (QM_TEST_ACCOUNT_SERVER) with `args` (such as --account EMAIL PASSWORD);
// resolves with the first line it writes (its URL among it) and `stop`, which ends it and answers
// its exit code (0 when it saw no protocol breach).
export async function startAccountServer(args = []) {
  const program = process.env.QM_TEST_ACCOUNT_SERVER ?? path.resolve("../build/tests/qm-test-account-server");
  const child = spawn(program, args, { stdio: ["pipe", "pipe", "inherit"] });
  const line = await new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).once("line", resolve);
    child.once("exit", (code) => reject(new Error(`account server ended with ${code} before listening`)));
  });
  const stop = async () => {
    if (child.exitCode !== null) return child.exitCode;
    const ended = new Promise((resolve) => child.once("exit", resolve));
    child.stdin.end();
    return ended;
  };
  return { ...JSON.parse(line), stop };
}
