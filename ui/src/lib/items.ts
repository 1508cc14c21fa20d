// What the lists show of an item: type labels, provider badges, file categories and the page
// an item opens on.
import type { ItemSummary } from "../api/types";
import { formatSize as formatSizeOf, type Tone } from "./format";

const kTypeLabels: Record<string, string> = {
  api_key: "API Key",
  ssh_key: "私钥",
  note: "笔记",
  git_repo: "仓库",
  file: "文件",
  ai_subscription: "AI 订阅",
};

// The label of the search palette's result rows.
export function typeLabel(type: string): string {
  return kTypeLabels[type] ?? type;
}

// The trash also lists the types that no listing of all types shows.
export function trashTypeLabel(type: string): string {
  if (type === "repo_secret") return "密档（停止跟踪）";
  if (type === "group") return "分组";
  return typeLabel(type);
}

export type BadgeTone = Tone | "neutral";

const kProviders: Record<string, [string, BadgeTone]> = {
  claude: ["Claude", "amber"],
  codex: ["ChatGPT / Codex", "green"],
  openai: ["OpenAI", "green"],
  anthropic: ["Anthropic", "amber"],
  google: ["Google Gemini", "blue"],
  xai: ["xAI", "neutral"],
  mistral: ["Mistral", "amber"],
  groq: ["Groq", "red"],
  openrouter: ["OpenRouter", "violet"],
  deepseek: ["DeepSeek", "blue"],
  kimi: ["Kimi（月之暗面）", "teal"],
  zhipu: ["GLM（智谱 / Z.ai）", "brand"],
  qwen: ["通义千问（阿里云百炼）", "violet"],
  doubao: ["豆包（火山方舟）", "blue"],
  minimax: ["MiniMax", "red"],
  mimo: ["小米 MiMo", "amber"],
  siliconflow: ["硅基流动", "violet"],
  opencode: ["OpenCode Zen / Go", "neutral"],
  huggingface: ["Hugging Face", "amber"],
  github: ["GitHub", "neutral"],
  gitlab: ["GitLab", "amber"],
  gitee: ["Gitee", "red"],
  slack: ["Slack", "violet"],
  stripe: ["Stripe", "violet"],
  aws: ["AWS", "amber"],
};

export function providerLabel(id: string | null | undefined): string {
  if (!id) return "";
  return kProviders[id.toLowerCase()]?.[0] ?? id;
}

const kHashTones: BadgeTone[] = ["brand", "green", "blue", "violet", "amber", "teal"];

export function hashTone(text: string): BadgeTone {
  let hash = 0;
  for (const ch of text) hash = (Math.imul(hash, 31) + ch.charCodeAt(0)) >>> 0;
  return kHashTones[hash % 6];
}

export interface Badge {
  letter: string;
  tone: BadgeTone;
}

// The provider's initial on its tone; the title stands in when there is no provider.
export function providerBadge(provider: string | null | undefined, fallback: string): Badge {
  const label = providerLabel(provider);
  const source = label || fallback;
  const letter = source ? Array.from(source)[0].toUpperCase() : "?";
  const key = (provider || fallback).toLowerCase();
  const tone = kProviders[key]?.[1] ?? hashTone(key);
  return { letter, tone };
}

const kCategories: Record<string, [string, BadgeTone]> = {
  id_document: ["证件", "amber"],
  photo: ["照片", "blue"],
  document: ["文档", "violet"],
  other: ["其他", "neutral"],
};

export function categoryLabel(category: string): string {
  return kCategories[category]?.[0] ?? kCategories.other[0];
}

export function categoryTone(category: string): BadgeTone {
  return kCategories[category]?.[1] ?? "neutral";
}

export type FileKind =
  | "image" | "video" | "audio" | "spreadsheet" | "document" | "presentation" | "archive"
  | "code" | "generic";

export function fileKind(mime: string): FileKind {
  const m = mime.toLowerCase();
  if (m.startsWith("image/")) return "image";
  if (m.startsWith("video/")) return "video";
  if (m.startsWith("audio/")) return "audio";
  if (m.includes("spreadsheetml") || m === "application/vnd.ms-excel" || m === "text/csv")
    return "spreadsheet";
  if (m.includes("presentationml") || m === "application/vnd.ms-powerpoint") return "presentation";
  if (m === "application/pdf" || m.startsWith("text/") || m.includes("wordprocessingml") ||
      m === "application/msword")
    return "document";
  if (/zip|x-7z|x-rar|x-tar|gzip/.test(m)) return "archive";
  if (/json|javascript|xml|x-sh|x-python/.test(m)) return "code";
  return "generic";
}

export type Page =
  | "overview" | "items" | "repos" | "ssh" | "files" | "quota" | "webapps" | "trash"
  | "settings" | "sync" | "about";

export interface Route {
  page: Page;
  type?: "api_key" | "note";
}

export function sameRoute(a: Route, b: Route): boolean {
  return a.page === b.page && (a.type ?? null) === (b.type ?? null);
}

// The page an item opens on; none for types without a page of their own.
export function routeForItem(item: Pick<ItemSummary, "type">): Route | null {
  switch (item.type) {
    case "api_key":
      return { page: "items", type: "api_key" };
    case "note":
      return { page: "items", type: "note" };
    case "git_repo":
      return { page: "repos" };
    case "ssh_key":
      return { page: "ssh" };
    case "file":
      return { page: "files" };
    case "ai_subscription":
      return { page: "quota" };
    default:
      return null;
  }
}

// The file line of lists: category label and size.
export function fileLine(item: ItemSummary, extra: string[] = []): string {
  if (!item.file) return "";
  return [categoryLabel(item.file.category), formatSizeOf(item.file.size), ...extra].join(" · ");
}

