// The page "AI 余量" in a real browser against the program's back end in the test host, whose
// quota readings reach the AI providers' hosts on the quota test server (qm-test-quota-server,
// HTTPS with its own CA): the local tool chips from a temporary home folder, a suggestion
// adopted, a subscription added through the editor with its refusals, low and error states, and
// the low notice the host's notifier holds.
// Usage: node --test tests/browser/quota.test.mjs   (QM_TEST_QUOTA_SERVER = the quota server,
// plus the variables of host.mjs)
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { after, before, describe, it } from "node:test";
import { browserSuite, choose, expectEventually } from "./host.mjs";

const suite = browserSuite();
const { shot, unlockedSession } = suite;

let server = null;
let quota = null;
let home = null;

// Sets what the provider path answers from now on.
const answer = (p, status, body) => server.stdin.write(JSON.stringify({ path: p, status, body: JSON.stringify(body) }) + "\n");

before(async () => {
  const program = process.env.QM_TEST_QUOTA_SERVER ?? path.resolve("../build/quota/tests/qm-test-quota-server");
  server = spawn(program, [], { stdio: ["pipe", "pipe", "inherit"] });
  quota = JSON.parse(await new Promise((resolve) => createInterface({ input: server.stdout }).once("line", resolve)));
  home = mkdtempSync(path.join(os.tmpdir(), "qm-quota-home-"));
  mkdirSync(path.join(home, ".claude"));
  writeFileSync(
    path.join(home, ".claude", ".credentials.json"),
    JSON.stringify({ claudeAiOauth: { accessToken: "cl-token", expiresAt: Date.now() + 86_400_000, subscriptionType: "max" } }),
  );
});
after(() => {
  server?.stdin.end();
  if (home) rmSync(home, { recursive: true, force: true });
});

describe("AI quota", () => {
  it("adopts a suggestion, adds and edits subscriptions, and shows low and failed readings", async () => {
    answer("/user/balance", 200, { balance_infos: [{ currency: "CNY", total_balance: "5.5" }] });
    answer("/api/oauth/usage", 200, { five_hour: { utilization: 85 }, seven_day: { utilization: 10 } });
    const { host, open } = await unlockedSession({
      args: ["--home", home, "--quota-port", String(quota.port), "--quota-ca", quota.ca],
    });
    await host.invoke("create_item", { itemType: "api_key", data: { name: "ds", key: "sk-ds-key", provider: "deepseek" } });
    const page = await open();
    await page.getByRole("button", { name: /^AI 余量/ }).click();
    await page.getByRole("heading", { name: /^AI 余量/ }).waitFor();

    // The tools as this home folder has them, and what can be added.
    const chips = page.locator(".quota-tool-chip");
    await chips.filter({ hasText: "Claude Code" }).filter({ hasText: "已登录" }).waitFor();
    await chips.filter({ hasText: "Codex" }).filter({ hasText: "未安装" }).waitFor();
    await page.getByText("还没有订阅").waitFor();
    await page.getByRole("button", { name: /DeepSeek\s*ds/ }).waitFor();
    await shot(page, "quota-empty");

    await page.getByRole("button", { name: /DeepSeek\s*ds/ }).click();
    const deepseek = page.locator(".quota-card").filter({ hasText: "DeepSeek" });
    await deepseek.getByText("¥5.50").waitFor();
    await deepseek.getByText("余量不足").waitFor();
    await expectEventually(() => deepseek.locator(".quota-card-source").innerText(), "API Key · ds");
    // The card can show the result before the refresh has sent its notice.
    await expectEventually(async () => (await host.record()).notices, [{ title: "DeepSeek 余量不足", body: "余额剩 5.50 CNY" }]);

    // A subscription through the editor: Claude borrowing the local login.
    await page.getByRole("button", { name: "添加订阅" }).click();
    const editor = page.getByRole("dialog");
    await expectEventually(() => editor.locator("#quota-credential").innerText(), "本机 Claude Code 登录");
    await editor.getByText("已登录 · token").waitFor();
    await editor.locator("#quota-threshold").fill("200");
    await editor.getByRole("button", { name: "添加", exact: true }).click();
    await editor.getByText("提醒阈值要是 0–100 的数").waitFor();
    await editor.locator("#quota-threshold").fill("20");
    await editor.locator("#quota-billing").fill("32");
    await editor.getByRole("button", { name: "添加", exact: true }).click();
    await editor.getByText("每月扣费日要是 1–31 的整数").waitFor();
    await editor.locator("#quota-billing").fill("5");

    // The renewal day from the month view: the 15th of next month by mouse, then a week later
    // by the keyboard, shown in the Chinese form and stored as year-month-day.
    const today = new Date();
    const picked = new Date(today.getFullYear(), today.getMonth() + 1, 15);
    const weekLater = new Date(picked.getFullYear(), picked.getMonth(), 22);
    const zh = (d) => `${d.getFullYear()}年${d.getMonth() + 1}月${d.getDate()}日`;
    const ymd = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
    const renew = editor.locator("#quota-renew");
    await expectEventually(() => renew.innerText(), "选择日期");
    await renew.click();
    const calendar = page.locator(".calendar");
    await calendar.getByRole("button", { name: "下个月" }).click();
    await calendar.getByText(`${picked.getFullYear()}年${picked.getMonth() + 1}月`).waitFor();
    await shot(page, "quota-renew-calendar");
    await calendar.getByRole("gridcell", { name: zh(picked) }).click();
    await calendar.waitFor({ state: "hidden" });
    await expectEventually(() => renew.innerText(), zh(picked));
    await renew.click();
    await calendar.getByRole("gridcell", { name: zh(picked) }).and(page.locator(":focus")).waitFor();
    await page.keyboard.press("ArrowDown");
    await calendar.getByRole("gridcell", { name: zh(weekLater) }).and(page.locator(":focus")).waitFor();
    await page.keyboard.press("Enter");
    await calendar.waitFor({ state: "hidden" });
    await expectEventually(() => renew.innerText(), zh(weekLater));
    await editor.getByRole("button", { name: "添加", exact: true }).click();
    const claude = page.locator(".quota-card").filter({ hasText: "本机 Claude Code 登录" });
    await claude.getByText("剩 15%").waitFor();
    await claude.getByText("Max", { exact: true }).waitFor();
    const subscriptions = await host.invoke("list_items", { itemType: "ai_subscription" });
    const stored = await Promise.all(subscriptions.map((s) => host.invoke("get_item", { id: s.id })));
    assert.deepEqual(stored.map((s) => s.data.renew_at ?? null).filter((r) => r !== null), [ymd(weekLater)]);
    await shot(page, "quota");

    // Switching the service carries the threshold and the credential along.
    await claude.getByRole("button", { name: "编辑" }).click();
    // The service list is the interface's own, over the dialog, in both themes.
    await editor.locator("#quota-service").click();
    await page.getByRole("listbox").waitFor();
    await shot(page, "quota-service-list");
    await page.emulateMedia({ colorScheme: "dark" });
    await shot(page, "quota-service-list-dark");
    await page.emulateMedia({ colorScheme: "light" });
    await page.keyboard.press("Escape");
    await page.getByRole("listbox").waitFor({ state: "hidden" });
    await editor.waitFor();
    await choose(editor.locator("#quota-service"), "DeepSeek");
    await expectEventually(() => editor.locator("#quota-threshold").inputValue(), "10");
    await expectEventually(() => editor.locator("#quota-credential").innerText(), /API Key · ds/);
    await choose(editor.locator("#quota-service"), "其他（手动记录）");
    await editor.locator("#quota-service-name").waitFor();
    await editor.getByRole("button", { name: "取消" }).click();

    // A failing service: the error line and the amber tone of a transient failure.
    answer("/user/balance", 503, { message: "busy" });
    await page.getByRole("button", { name: "全部刷新" }).click();
    await deepseek.getByText("服务返回错误 503：busy").waitFor();
    await shot(page, "quota-error");

    await page.setViewportSize({ width: 960, height: 700 });
    await shot(page, "quota-min");
    await page.emulateMedia({ colorScheme: "dark" });
    await shot(page, "quota-min-dark");
    await page.setViewportSize({ width: 1180, height: 760 });
    await shot(page, "quota-dark");
    await page.emulateMedia({ colorScheme: "light" });
  });
});
