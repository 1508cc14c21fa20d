// The per-type field tables that drive the item editor and the detail pane, and the form rules:
// loading values, visibility of the hosting fields, validation and the body sent on save.
import type { GroupKind } from "../api/types";
import { spaced } from "./spacing";

export type FieldKind =
  | "text" | "secret" | "secret-textarea" | "textarea" | "tags" | "date" | "select" | "provider"
  | "variant" | "group";

export interface FieldDef {
  key: string;
  label: string;
  kind: FieldKind;
  required?: boolean;
  // The text an empty input shows.
  prompt?: string;
  mono?: boolean;
  wide?: boolean;
  groupKind?: GroupKind;
  options?: { value: string; label: string }[];
}

export interface TypeSchema {
  label: string;
  newLabel: string;
  fields: FieldDef[];
}

export const kFormatOptions = [
  { value: "plain", label: "纯文本" },
  { value: "markdown", label: "Markdown" },
  { value: "password_list", label: "密码清单" },
];

export const kSchemas: Record<"api_key" | "ssh_key" | "note", TypeSchema> = {
  api_key: {
    label: "API Keys",
    newLabel: "新建 API Key",
    fields: [
      { key: "name", label: "名称", kind: "text", required: true, prompt: "如 openai/prod", wide: true },
      { key: "provider", label: "服务商", kind: "provider" },
      { key: "variant", label: "接入方式", kind: "variant" },
      { key: "key", label: "Key", kind: "secret", required: true, mono: true },
      { key: "base_url", label: "Base URL", kind: "text", mono: true, prompt: "留空用约定的入口" },
      { key: "env_name", label: "环境变量名", kind: "text", mono: true, prompt: "如 MY_API_KEY" },
      { key: "group_id", label: "分组", kind: "group", groupKind: "api_key" },
      { key: "expires_at", label: "过期日期", kind: "date" },
      { key: "tags", label: "标签", kind: "tags" },
      { key: "notes", label: "备注", kind: "textarea" },
    ],
  },
  ssh_key: {
    label: "私钥",
    newLabel: "导入私钥",
    fields: [
      { key: "name", label: "名称", kind: "text", required: true, prompt: "如 github-work" },
      { key: "group_id", label: "分组", kind: "group", groupKind: "ssh_key" },
      { key: "tags", label: "标签", kind: "tags" },
      { key: "notes", label: "备注", kind: "textarea" },
    ],
  },
  note: {
    label: "笔记",
    newLabel: "新建笔记",
    fields: [
      { key: "title", label: "标题", kind: "text", required: true },
      { key: "format", label: "格式", kind: "select", options: kFormatOptions },
      { key: "body", label: "内容", kind: "secret-textarea", mono: true },
      { key: "tags", label: "标签", kind: "tags" },
    ],
  },
};

export function isSecretKind(kind: FieldKind): boolean {
  return kind === "secret" || kind === "secret-textarea";
}

// Secret fields, text areas and tags always take the whole row of the two-column form.
export function spansBoth(field: FieldDef): boolean {
  return !!field.wide || isSecretKind(field.kind) || field.kind === "textarea" || field.kind === "tags";
}

export type FormValues = Record<string, string>;

// Every field's body member as text: arrays joined with ",", missing or null as "".
export function formValuesOf(schema: TypeSchema, data: Record<string, unknown>): FormValues {
  const values: FormValues = {};
  for (const f of schema.fields) {
    const v = data[f.key];
    values[f.key] = v === undefined || v === null ? "" : Array.isArray(v) ? v.join(",") : String(v);
  }
  return values;
}

export function newFormValues(schema: TypeSchema, defaults: FormValues = {}): FormValues {
  return { ...formValuesOf(schema, {}), format: "plain", ...defaults };
}

// The title of an item: its first field, else "未命名".
export function titleOf(schema: TypeSchema, values: FormValues): string {
  const first = values[schema.fields[0].key]?.trim();
  return first ? first : "未命名";
}

// Tags split on the ASCII and the full-width comma, trimmed, empties and repeats dropped.
export function splitTags(text: string): string[] {
  const tags: string[] = [];
  for (const part of text.split(/[,，]/)) {
    const tag = part.trim();
    if (tag !== "" && !tags.includes(tag)) tags.push(tag);
  }
  return tags;
}

export interface SelfHosted {
  name: string;
  official: string;
  example: string;
  apiPath: string;
}

export const kSelfHostedProviders: Record<string, SelfHosted> = {
  gitlab: {
    name: "GitLab",
    official: "官方（gitlab.com）",
    example: "https://gitlab.example.com",
    apiPath: "/api/v4",
  },
  github: {
    name: "GitHub Enterprise",
    official: "官方（github.com）",
    example: "https://github.example.com",
    apiPath: "/api/v3",
  },
};

export function selfHostedOf(provider: string): SelfHosted | null {
  return kSelfHostedProviders[provider.trim().toLowerCase()] ?? null;
}

// Self-hosted is the user's explicit choice, else whether a server address was typed.
export function isSelfHosted(choice: boolean | null, baseUrl: string): boolean {
  return choice ?? baseUrl.trim() !== "";
}

// The hint under a self-hosted server's address field.
export function selfHostedHint(hosting: SelfHosted, baseUrl: string): string {
  const address = baseUrl.trim().replace(/\/+$/, "") || hosting.example;
  return `浏览器里打开 ${hosting.name} 首页的地址，如 ${hosting.example}；读取仓库列表时访问 ${address}${hosting.apiPath}`;
}

const kServerAddress = /^https?:\/\/[^/\s]/i;

export interface ValidationInput {
  schema: TypeSchema;
  values: FormValues;
  editing: boolean;
  stored: string[];
  hosting: SelfHosted | null;
  selfHosted: boolean;
}

// The first field a save is refused on before anything is sent, with its error; null when the
// form may be saved.
export function formRefusal(input: ValidationInput): { field: string; message: string } | null {
  const { schema, values, editing, stored } = input;
  for (const f of schema.fields) {
    if (!f.required || (values[f.key] ?? "").trim() !== "") continue;
    if (editing && isSecretKind(f.kind) && stored.includes(f.key)) continue;
    return { field: f.key, message: spaced`${f.label}不能为空` };
  }
  if (input.hosting && input.selfHosted) {
    const url = (values.base_url ?? "").trim();
    if (url === "") return { field: "base_url", message: `请填写自托管 ${input.hosting.name} 的服务器地址` };
    if (!kServerAddress.test(url))
      return { field: "base_url", message: `服务器地址要以 http:// 或 https:// 开头，如 ${input.hosting.example}` };
  }
  return null;
}

export interface BodyInput {
  schema: TypeSchema;
  values: FormValues;
  editing: boolean;
  stored: string[];
  groups: Record<string, string | null>;
  detected: { provider: string; variant: string | null } | null;
}

// The body sent to create or update: every field by its kind's rule, the resolved groups, and
// for API keys the detected provider when none was chosen.
export function buildBody(input: BodyInput): Record<string, unknown> {
  const { schema, values, editing, stored } = input;
  const body: Record<string, unknown> = {};
  for (const f of schema.fields) {
    const raw = values[f.key] ?? "";
    switch (f.kind) {
      case "secret":
      case "secret-textarea": {
        const value = f.kind === "secret" ? raw.trim() : raw;
        if (value.trim() === "" && editing && stored.includes(f.key)) break;
        if (value.trim() !== "") body[f.key] = value;
        break;
      }
      case "tags": {
        const tags = splitTags(raw);
        if (tags.length > 0) body[f.key] = tags;
        break;
      }
      case "textarea":
        if (raw.trim() !== "") body[f.key] = raw;
        break;
      case "group": {
        const id = input.groups[f.key];
        if (id) body[f.key] = id;
        break;
      }
      default:
        if (raw.trim() !== "") body[f.key] = raw.trim();
    }
  }
  if (schema === kSchemas.api_key) {
    if (!body.provider && input.detected) {
      body.provider = input.detected.provider;
      if (!body.variant && input.detected.variant) body.variant = input.detected.variant;
    }
    if (editing && !body.variant) body.variant = null;
  }
  return body;
}

// Joins a root with path parts: parts split on either separator, empty, "." and ".." parts
// dropped, the root's own separator kept.
export function joinPath(root: string, ...parts: string[]): string {
  const sep = root.includes("\\") ? "\\" : "/";
  const pieces = parts
    .flatMap((p) => p.split(/[\\/]/))
    .filter((p) => p !== "" && p !== "." && p !== "..");
  const base = root.replace(/[\\/]+$/, "");
  return [base, ...pieces].join(sep);
}

// A path shown relative to the home folder, as "~/…".
export function homeRelative(path: string, home: string | null | undefined): string {
  if (!home) return path;
  const h = home.replace(/[\\/]+$/, "");
  if (path === h) return "~";
  if (path.startsWith(h + "/") || path.startsWith(h + "\\")) return "~" + path.slice(h.length);
  return path;
}
