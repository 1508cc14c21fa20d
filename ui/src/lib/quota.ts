// The quota page's texts and rules without React: window labels, values, tones and reset texts,
// the renewal and token-expiry texts, the local AI tools' guide, and the subscription editor's
// checks and body.
import type {
  QuotaEntry, QuotaLocalTool, QuotaProvider, QuotaToolStateName, QuotaWindow, QuotaWindowId,
} from "../api/types";
import type { Tone } from "./format";

const kLabels: Record<string, string> = {
  five_hour: "5 小时",
  daily: "每日",
  weekly: "每周",
  monthly: "每月",
  plan: "套餐",
  opus: "Opus 每周",
  mcp: "MCP 次数",
  credits: "Credits",
  extra: "超额用量",
  balance: "余额",
  booster: "加油包",
};

export function windowLabel(label: QuotaWindowId): string {
  if (typeof label === "string") return kLabels[label] ?? label;
  const m = label.minutes;
  if (m % 1440 === 0) return `${m / 1440} 天`;
  if (m % 60 === 0) return `${m / 60} 小时`;
  return `${m} 分钟`;
}

export function remainingPercent(w: QuotaWindow): number | null {
  if (w.used_percent === null) return null;
  return Math.min(100, Math.max(0, 100 - w.used_percent));
}

export function moneyText(amount: number, currency: string): string {
  const c = currency.toUpperCase();
  const symbol = c === "USD" ? "$" : c === "CNY" || c === "RMB" ? "¥" : null;
  const value = Math.abs(amount) >= 100 ? amount.toFixed(0) : amount.toFixed(2);
  return symbol ? `${symbol}${value}` : `${value} ${currency}`;
}

export function valueText(w: QuotaWindow): string {
  const k = w.kind;
  if (k.type === "money") {
    const money = moneyText(k.amount ?? 0, k.currency);
    return w.label === "extra" ? `已用 ${money}` : money;
  }
  if (k.type === "count") {
    const limit = k.limit ?? 0;
    const left = Math.max(0, limit - (k.used ?? 0));
    return `剩 ${Math.round(left)}/${Math.round(limit)}`;
  }
  const r = remainingPercent(w);
  return r === null ? "—" : `剩 ${Math.round(r)}%`;
}

// The tone of a remaining percentage against the entry's threshold.
export function percentTone(remaining: number | null, threshold: number): Tone {
  if (remaining === null) return "brand";
  if (remaining < threshold) return "red";
  if (remaining < Math.min(50, 2 * threshold)) return "amber";
  return "brand";
}

export function windowTone(w: QuotaWindow, entry: Pick<QuotaEntry, "provider" | "alert_threshold">): Tone {
  const threshold = entry.alert_threshold ?? 20;
  if (w.kind.type === "money") {
    const deepseek = entry.provider.trim().toLowerCase() === "deepseek";
    return deepseek && w.label === "balance" && (w.kind.amount ?? 0) < threshold ? "red" : "brand";
  }
  return percentTone(remainingPercent(w), threshold);
}

// The bar's filled share: at least 1.5 % so that an empty window still shows; none without a
// known remaining percentage.
export function barWidth(w: QuotaWindow): number | null {
  if (w.kind.type === "money") return null;
  const r = remainingPercent(w);
  return r === null ? null : Math.max(1.5, r);
}

// The window with the highest used share among those measured in percent or counts.
export function tightestWindow(windows: QuotaWindow[]): QuotaWindow | null {
  let best: QuotaWindow | null = null;
  for (const w of windows) {
    if (w.kind.type === "money" || w.used_percent === null) continue;
    if (best === null || w.used_percent > (best.used_percent ?? -Infinity)) best = w;
  }
  return best;
}

const pad = (n: number) => String(n).padStart(2, "0");
const clock = (d: Date) => `${pad(d.getHours())}:${pad(d.getMinutes())}`;
const sameDay = (a: Date, b: Date) =>
  a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
const shifted = (d: Date, days: number) => new Date(d.getFullYear(), d.getMonth(), d.getDate() + days);

export function resetText(resetsAt: number | null, now: number = Date.now()): string | null {
  if (resetsAt === null) return null;
  if (resetsAt <= now) return "即将重置";
  const minutes = Math.round((resetsAt - now) / 60000);
  if (minutes < 60) return `${minutes} 分钟后重置`;
  if (minutes < 1440) {
    const h = Math.floor(minutes / 60);
    const r = minutes % 60;
    return r === 0 ? `${h} 小时后重置` : `${h} 小时 ${r} 分后重置`;
  }
  const at = new Date(resetsAt);
  if (sameDay(at, shifted(new Date(now), 1))) return `明天 ${clock(at)} 重置`;
  return `${at.getMonth() + 1}月${at.getDate()}日重置`;
}

// A token's expiry time.
export function dayText(time: number, now: number = Date.now()): string {
  const at = new Date(time);
  const today = new Date(now);
  if (sameDay(at, today)) return `今天 ${clock(at)}`;
  if (sameDay(at, shifted(today, 1))) return `明天 ${clock(at)}`;
  if (sameDay(at, shifted(today, -1))) return `昨天 ${clock(at)}`;
  return `${at.getMonth() + 1}月${at.getDate()}日 ${clock(at)}`;
}

export function renewalText(renewOn: string | null, days: number | null): string | null {
  if (renewOn === null || days === null) return null;
  if (days === 0) return "今天续费";
  if (days === 1) return "明天续费";
  if (days <= 7) return `${days} 天后续费`;
  const [, m, d] = renewOn.split("-").map(Number);
  return `${m}月${d}日续费`;
}

// The error line of an entry: its text, tone and icon.
export function errorLine(error: NonNullable<QuotaEntry["error"]>): {
  text: string;
  tone: "amber" | "red";
  icon: "clock" | "key" | "alert";
} {
  if (error.kind === "expired" || error.kind === "network")
    return { text: `数据过期 · ${error.message}`, tone: "amber", icon: "clock" };
  return {
    text: error.message,
    tone: error.transient ? "amber" : "red",
    icon: error.kind === "authorization" ? "key" : "alert",
  };
}

// The local AI tools: names, commands, what borrowing their login reads, the steps to install
// and log in, and the limits.
export interface ToolStep {
  text: string;
  command: string | null;
}
export interface ToolInfo {
  name: string;
  command: string;
  description: string;
  install: ToolStep;
  login: ToolStep;
  limits: string[];
}

export const kTools: Record<QuotaLocalTool, ToolInfo> = {
  "claude-code": {
    name: "Claude Code",
    command: "claude",
    description:
      "借用本机 Claude Code 的订阅登录（Pro / Max），查询 5 小时、每周和 Opus 额度。只读取登录信息，不替它续期。",
    install: { text: "安装 Claude Code（也可以用官网的安装脚本）", command: "npm install -g @anthropic-ai/claude-code" },
    login: { text: "运行 claude，输入 /login，选择用 Claude 账号（Pro / Max 订阅）登录", command: "claude" },
    limits: [
      "登录 token 会定期过期，只有 Claude Code 运行时才会自动续期。一段时间没用 Claude Code，这里会显示“数据过期”，打开 claude 随便用一下就能恢复。",
      "Quivermarsh 不替它续期：自行续期可能让 Claude Code 那边的登录失效。",
      "用 Console API Key（按量计费）登录的 Claude Code 没有订阅额度可查。",
    ],
  },
  codex: {
    name: "Codex",
    command: "codex",
    description:
      "借用本机 Codex 的 ChatGPT 登录（Plus / Pro / Team），查询 5 小时、每周额度和 Credits 余额。Codex 桌面版和 CLI 共用这份登录。",
    install: { text: "安装 Codex CLI（或安装 Codex 桌面版）", command: "npm install -g @openai/codex" },
    login: { text: "运行下面的命令，在浏览器里用 ChatGPT 账号登录（不要选 API Key）", command: "codex login" },
    limits: [
      "ChatGPT 登录的 token 会过期，Codex 运行时会自动续期。很久没用 Codex 时这里会显示“数据过期”，打开 codex 用一下即可。",
      "用 OpenAI API Key 登录的 Codex 查不到 ChatGPT 订阅的额度。",
      "账号属于多个工作区时，查的是 Codex 当前登录的那个工作区。",
    ],
  },
  "kimi-code": {
    name: "Kimi Code CLI",
    command: "kimi",
    description: "借用本机 Kimi Code CLI 的登录，查询 Kimi Code 会员的 5 小时、每周、每月额度和加油包。",
    install: { text: "安装 Kimi Code（kimi 命令），安装方法见 Kimi Code 官网", command: null },
    login: { text: "运行 kimi，输入 /login 按提示登录", command: "kimi" },
    limits: [
      "Kimi CLI 的登录 token 只有 15 分钟，只在 kimi 运行时续期。kimi 没在用的时候，这里大部分时间会显示“数据过期”。",
      "更稳的做法：在 Kimi Code 控制台创建会员 Key（sk-kimi- 开头），在 API Keys 里添加并选接入方式「Kimi Code」，再在这个订阅里选它。",
      "Quivermarsh 不替它续期：自行续期会让 kimi 被登出。",
      "这个接口还在验证中（标“实验”），数值以 Kimi Code 控制台为准。",
    ],
  },
};

export const kToolOrder: QuotaLocalTool[] = ["claude-code", "codex", "kimi-code"];

export function toolStateLine(tool: QuotaLocalTool, state: QuotaToolStateName, expiresAt: number | null,
                              now: number = Date.now()): { text: string; tone: Tone } {
  const { name, command } = kTools[tool];
  switch (state) {
    case "not_found":
      return { text: `本机没有找到 ${name}`, tone: "gray" };
    case "not_logged_in":
      return { text: `${name} 还没有登录`, tone: "amber" };
    case "api_key_mode":
      return { text: `${name} 登录的是 API Key，不是订阅账号，查不到订阅额度`, tone: "red" };
    case "logged_out":
      return { text: `${name} 的登录已被作废（被登出过），需要重新登录`, tone: "red" };
    case "expired":
      return {
        text: expiresAt === null
          ? `登录 token 已过期，打开 ${command} 用一下即可恢复`
          : `登录 token 已于 ${dayText(expiresAt, now)} 过期，打开 ${command} 用一下即可恢复`,
        tone: "amber",
      };
    case "ready":
      return { text: expiresAt === null ? "已登录" : `已登录 · token ${dayText(expiresAt, now)} 过期`, tone: "green" };
    case "locked":
      return { text: "已登录（登录信息在钥匙串里，查询时读取）", tone: "green" };
  }
}

export const kToolShortState: Record<QuotaToolStateName, string> = {
  not_found: "未安装",
  not_logged_in: "未登录",
  api_key_mode: "API Key 登录",
  logged_out: "已登出",
  expired: "token 已过期",
  ready: "已登录",
  locked: "已登录",
};

export function toolSteps(tool: QuotaLocalTool, state: QuotaToolStateName, rejected = false): ToolStep[] {
  const info = kTools[tool];
  if (rejected && (state === "ready" || state === "locked" || state === "expired")) return [info.login];
  switch (state) {
    case "not_found":
      return [info.install, info.login];
    case "not_logged_in":
    case "logged_out":
    case "api_key_mode":
      return [info.login];
    case "expired":
      return [{ text: `打开 ${info.name} 用一下，它会自动续期`, command: info.command }];
    default:
      return [];
  }
}

// How a service is read with an API key.
export const kKeyHints: Record<string, string> = {
  kimi: "用 Kimi Code 会员 Key（sk-kimi- 开头，在 Kimi Code 控制台创建）。开放平台的按量计费 Key 看不到会员额度；没有开通会员的账号会显示“没有开通”。",
  opencode: "用 OpenCode 的 Key（sk- 开头，在 OpenCode 控制台创建）。只有订阅了 OpenCode Go 的账号才有额度可查。",
  zhipu: "智谱开放平台（国内）或其国际站的 API Key，账号要开通 GLM Coding Plan。国际站接口还没有验证过。",
  deepseek: "任意一条 DeepSeek API Key。查的是账户余额（按量计费），不是订阅额度。",
};

// The subscription editor's form and its checks.
export const kManual = "__manual__";
export interface QuotaForm {
  service: string; // a provider id or kManual
  serviceName: string; // the typed service of a manual entry
  name: string;
  credential: string; // a credential reference or "none"
  threshold: string;
  plan: string;
  monthlyPrice: string;
  billingDay: string;
  renewAt: string;
  notes: string;
}

export function defaultThreshold(service: string): string {
  return service === "deepseek" ? "10" : "20";
}

export function newQuotaForm(): QuotaForm {
  return {
    service: "claude",
    serviceName: "",
    name: "",
    credential: "local:claude-code",
    threshold: "20",
    plan: "",
    monthlyPrice: "",
    billingDay: "",
    renewAt: "",
    notes: "",
  };
}

const text = (v: unknown) => (typeof v === "string" ? v : "");

export function quotaFormOf(data: Record<string, unknown>, providers: QuotaProvider[]): QuotaForm {
  const provider = text(data.provider).trim();
  const known = providers.some((p) => p.id === provider);
  const service = known ? provider : kManual;
  const threshold = typeof data.alert_threshold === "number" ? String(data.alert_threshold) : defaultThreshold(service);
  const billing = typeof data.billing_day === "number" ? String(data.billing_day) : "";
  return {
    service,
    serviceName: known ? "" : provider,
    name: text(data.name),
    credential: typeof data.credential_ref === "string" && data.credential_ref ? data.credential_ref : "none",
    threshold,
    plan: text(data.plan),
    monthlyPrice: text(data.monthly_price),
    billingDay: billing,
    renewAt: text(data.renew_at),
    notes: text(data.notes),
  };
}

const orNull = (v: string) => (v.trim() === "" ? null : v.trim());

// The body to store, or the sentence that says what is wrong.
export function quotaBody(form: QuotaForm, providers: QuotaProvider[]): { body: Record<string, unknown> } | { error: string } {
  const manual = form.service === kManual;
  const label = providers.find((p) => p.id === form.service)?.label ?? "";
  const name = form.name.trim() || label || form.serviceName.trim();
  if (!name) return { error: "请填写名称" };
  if (manual && !form.serviceName.trim()) return { error: "请填写服务名称，如 Cursor、GitHub Copilot" };
  let billing: number | null = null;
  if (form.billingDay.trim() !== "") {
    const n = Number(form.billingDay.trim());
    if (!Number.isInteger(n) || n < 1 || n > 31) return { error: "每月扣费日要是 1–31 的整数" };
    billing = n;
  }
  // A manual entry shows no threshold: what it holds is kept when usable.
  let threshold = Number(form.threshold.trim());
  const deepseek = form.service === "deepseek";
  const usable = form.threshold.trim() !== "" && Number.isFinite(threshold) && threshold >= 0;
  if (manual) {
    if (!usable) threshold = 20;
  } else {
    if (!usable) return { error: deepseek ? "提醒余额要是不小于 0 的数" : "提醒阈值要是 0–100 的数" };
    if (!deepseek && threshold > 100) return { error: "提醒阈值要是 0–100 的数" };
  }
  return {
    body: {
      name,
      provider: manual ? form.serviceName.trim() : form.service,
      credential_ref: manual || form.credential === "none" ? null : form.credential,
      alert_threshold: threshold,
      plan: orNull(form.plan),
      monthly_price: orNull(form.monthlyPrice),
      billing_day: billing,
      renew_at: orNull(form.renewAt),
      notes: orNull(form.notes),
    },
  };
}

// What the editor does when the service changes: the credential, threshold and name that follow.
export function switchService(form: QuotaForm, next: string, providers: QuotaProvider[],
                              keys: { id: string; provider: string | null }[]): QuotaForm {
  const provider = providers.find((p) => p.id === next);
  const keysOf = provider?.key_provider
    ? keys.filter((k) => (k.provider ?? "").toLowerCase() === provider.key_provider)
    : [];
  let credential = "none";
  if (next !== kManual && provider) {
    const local = provider.local;
    if (local && local.detected && (next !== "kimi" || keysOf.length === 0)) credential = local.credential_ref;
    else if (keysOf.length > 0) credential = keysOf[0].id;
    else if (local) credential = local.credential_ref;
  }
  let threshold = form.threshold;
  if (next === "deepseek") threshold = "10";
  else if (form.service === "deepseek" && form.threshold === "10") threshold = "20";
  const labels = providers.map((p) => p.label);
  const name = form.name.trim() === "" || labels.includes(form.name.trim()) ? (provider?.label ?? "") : form.name;
  return { ...form, service: next, credential, threshold, name };
}
