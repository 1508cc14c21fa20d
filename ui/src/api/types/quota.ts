// The AI subscriptions' quota (quota_list, quota_providers, quota_tools, quota_suggestions).
export type QuotaWindowName =
  | "five_hour" | "daily" | "weekly" | "monthly" | "plan" | "opus" | "mcp" | "credits" | "extra"
  | "balance" | "booster";
export type QuotaWindowId = QuotaWindowName | { minutes: number };
export type QuotaWindowKind =
  | { type: "percent" }
  | { type: "count"; used: number | null; limit: number | null }
  | { type: "money"; amount: number | null; currency: string };
export interface QuotaWindow {
  label: QuotaWindowId;
  kind: QuotaWindowKind;
  used_percent: number | null;
  resets_at: number | null;
}
export interface QuotaSnapshot {
  plan: string | null;
  windows: QuotaWindow[];
  fetched_at: number;
}
export type QuotaLocalTool = "claude-code" | "codex" | "kimi-code";
export type QuotaErrorKind =
  | "missing" | "rejected" | "expired" | "authorization" | "network" | "upstream" | "decoding";
export interface QuotaEntry {
  id: string;
  name: string;
  provider: string;
  auto: boolean;
  experimental: boolean;
  source: { kind: "local" | "key"; label: string; local: QuotaLocalTool | null } | null;
  plan: string | null;
  snapshot: QuotaSnapshot | null;
  error: { kind: QuotaErrorKind; message: string; transient: boolean } | null;
  checking: boolean;
  checked_at: number | null;
  alert_threshold: number | null;
  low: boolean;
  renew_on: string | null;
  renew_in_days: number | null;
  monthly_price: string | null;
}
export interface QuotaProvider {
  id: string;
  label: string;
  key_provider: string | null;
  local: { credential_ref: string; label: string; command: string; detected: boolean } | null;
  experimental: boolean;
}
export type QuotaToolStateName =
  | "not_found" | "not_logged_in" | "api_key_mode" | "logged_out" | "expired" | "ready" | "locked";
export interface QuotaToolState {
  source: QuotaLocalTool;
  state: QuotaToolStateName;
  binary: string | null;
  expires_at: number | null;
}
export interface QuotaSuggestion {
  provider: string;
  credential_ref: string;
  name: string;
  source: string;
}
