// The quota page's texts and the subscription editor's rules.
import { describe, expect, it } from "vitest";
import type { QuotaProvider, QuotaWindow } from "../../src/api/types";
import {
  barWidth, dayText, kManual, newQuotaForm, quotaBody, renewalText, resetText, switchService,
  tightestWindow, valueText, windowLabel, windowTone,
} from "../../src/lib/quota";

const pct = (used: number | null, label: QuotaWindow["label"] = "five_hour"): QuotaWindow => ({
  label, kind: { type: "percent" }, used_percent: used, resets_at: null,
});
const money = (amount: number, currency: string, label: QuotaWindow["label"] = "balance"): QuotaWindow => ({
  label, kind: { type: "money", amount, currency }, used_percent: null, resets_at: null,
});

describe("quota window texts", () => {
  it.each([
    ["five_hour", "5 小时"], ["opus", "Opus 每周"], ["mcp", "MCP 次数"], [{ minutes: 2880 }, "2 天"],
    [{ minutes: 300 }, "5 小时"], [{ minutes: 90 }, "90 分钟"],
  ] as const)("labels %j as %s", (label, text) => expect(windowLabel(label)).toBe(text));

  it.each([
    [pct(100), "剩 0%", 1.5],
    [pct(null), "—", null],
    [pct(37.4), "剩 63%", 62.6],
    [{ label: "mcp", kind: { type: "count", used: 30, limit: 100 }, used_percent: 30, resets_at: null }, "剩 70/100", 70],
    [money(5.5, "CNY"), "¥5.50", null],
    [money(150, "usd"), "$150", null],
    [money(3, "EUR"), "3.00 EUR", null],
    [money(12.5, "USD", "extra"), "已用 $12.50", null],
  ] as [QuotaWindow, string, number | null][])("values %#", (w, text, bar) => {
    expect(valueText(w)).toBe(text);
    expect(barWidth(w)).toBe(bar);
  });

  it.each([
    [20, 81, "red"], [20, 61, "amber"], [20, 60, "brand"], [30, 51, "amber"], [30, 50, "brand"],
  ])("threshold %i, used %i is %s", (threshold, used, tone) =>
    expect(windowTone(pct(used), { provider: "claude", alert_threshold: threshold })).toBe(tone));

  it("tones money red only for a low DeepSeek balance", () => {
    expect(windowTone(money(5.5, "CNY"), { provider: "deepseek", alert_threshold: 10 })).toBe("red");
    expect(windowTone(money(10, "CNY"), { provider: "deepseek", alert_threshold: 10 })).toBe("brand");
    expect(windowTone(money(0, "USD", "credits"), { provider: "codex", alert_threshold: 20 })).toBe("brand");
  });

  it("finds the tightest percent window, the first on ties", () => {
    const a = pct(40, "weekly");
    const b = pct(70, "five_hour");
    const c = pct(70, "opus");
    expect(tightestWindow([money(1, "USD"), a, b, c, pct(null)])).toBe(b);
    expect(tightestWindow([money(1, "USD")])).toBeNull();
  });
});

describe("quota times", () => {
  const now = new Date(2026, 11, 2, 10, 0).getTime();
  const minute = 60_000;
  it.each([
    [null, null],
    [now - 1, "即将重置"],
    [now + 5 * minute, "5 分钟后重置"],
    [now + 90 * minute, "1 小时 30 分后重置"],
    [now + 120 * minute, "2 小时后重置"],
    [new Date(2026, 11, 3, 12, 5).getTime(), "明天 12:05 重置"],
    [new Date(2026, 11, 9, 8, 0).getTime(), "12月9日重置"],
  ])("reset at %s reads %s", (at, text) => expect(resetText(at, now)).toBe(text));

  it.each([
    [new Date(2026, 11, 2, 9, 5).getTime(), "今天 09:05"],
    [new Date(2026, 11, 3, 23, 0).getTime(), "明天 23:00"],
    [new Date(2026, 11, 1, 0, 30).getTime(), "昨天 00:30"],
    [new Date(2027, 0, 4, 7, 0).getTime(), "1月4日 07:00"],
  ])("day text of %i", (at, text) => expect(dayText(at, now)).toBe(text));

  it.each([
    ["2026-12-02", 0, "今天续费"], ["2026-12-03", 1, "明天续费"], ["2026-12-09", 7, "7 天后续费"],
    ["2027-01-05", 34, "1月5日续费"], [null, null, null],
  ] as const)("renewal %s in %s days", (on, days, text) => expect(renewalText(on, days)).toBe(text));
});

const providers: QuotaProvider[] = [
  { id: "claude", label: "Claude", key_provider: null, local: { credential_ref: "local:claude-code", label: "Claude Code", command: "claude", detected: true }, experimental: false },
  { id: "codex", label: "ChatGPT / Codex", key_provider: null, local: { credential_ref: "local:codex", label: "Codex CLI", command: "codex", detected: false }, experimental: false },
  { id: "kimi", label: "Kimi Code", key_provider: "kimi", local: { credential_ref: "local:kimi-code", label: "Kimi Code CLI", command: "kimi", detected: true }, experimental: true },
  { id: "deepseek", label: "DeepSeek", key_provider: "deepseek", local: null, experimental: false },
];

describe("the subscription editor", () => {
  it("switches the credential, threshold and name with the service", () => {
    const keys = [{ id: "k1", provider: "deepseek" }, { id: "k2", provider: "kimi" }];
    let form = switchService(newQuotaForm(), "deepseek", providers, keys);
    expect([form.credential, form.threshold, form.name]).toEqual(["k1", "10", "DeepSeek"]);
    form = switchService(form, "claude", providers, keys);
    expect([form.credential, form.threshold, form.name]).toEqual(["local:claude-code", "20", "Claude"]);
    form = switchService({ ...form, threshold: "35", name: "Mine" }, "codex", providers, keys);
    expect([form.credential, form.threshold, form.name]).toEqual(["local:codex", "35", "Mine"]);
    // Kimi borrows its CLI's login only while no Kimi key exists.
    expect(switchService(form, "kimi", providers, keys).credential).toBe("k2");
    expect(switchService(form, "kimi", providers, []).credential).toBe("local:kimi-code");
    expect(switchService(form, kManual, providers, keys).credential).toBe("none");
  });

  it.each([
    [{ billingDay: "0" }, "每月扣费日要是 1–31 的整数"],
    [{ billingDay: "32" }, "每月扣费日要是 1–31 的整数"],
    [{ billingDay: "1.5" }, "每月扣费日要是 1–31 的整数"],
    [{ threshold: "101" }, "提醒阈值要是 0–100 的数"],
    [{ threshold: "-1" }, "提醒阈值要是 0–100 的数"],
    [{ service: "deepseek", threshold: "abc" }, "提醒余额要是不小于 0 的数"],
    [{ service: kManual, serviceName: " " }, "请填写名称"],
    [{ service: kManual, serviceName: " ", name: "Mine" }, "请填写服务名称，如 Cursor、GitHub Copilot"],
  ])("refuses %j", (patch, error) =>
    expect(quotaBody({ ...newQuotaForm(), ...patch }, providers)).toEqual({ error }));

  it("writes the body with blanks as null", () => {
    expect(quotaBody({ ...newQuotaForm(), plan: " Max ", billingDay: "", threshold: "15" }, providers)).toEqual({
      body: {
        name: "Claude", provider: "claude", credential_ref: "local:claude-code", alert_threshold: 15,
        plan: "Max", monthly_price: null, billing_day: null, renew_at: null, notes: null,
      },
    });
    const manual = quotaBody({ ...newQuotaForm(), service: kManual, serviceName: "Cursor", threshold: "500" }, providers);
    expect(manual).toMatchObject({ body: { name: "Cursor", provider: "Cursor", credential_ref: null } });
  });
});
