// API keys: the provider table and the environment export.

export interface ProviderVariant {
  id: string;
  label: string;
  plan: boolean;
  anthropic: string | null;
  chat: string | null;
  responses: string | null;
  env: string | null;
  note: string | null;
}

export interface ProviderSpec {
  id: string;
  label: string;
  env: string | null;
  variants: ProviderVariant[];
}

export interface DetectedProvider {
  provider: string;
  variant: string | null;
}

export type Tool = "claude_code" | "openai";

export interface EnvVar {
  env: string;
  id: string;
  name: string;
  masked: string;
  from_group: boolean;
  by_convention: boolean;
  value: string | null;
  tool: Tool | null;
}

export interface EnvConflict {
  env: string;
  names: string[];
  from_group: boolean;
}

export interface EnvInvalid {
  name: string;
  env: string;
}

export interface EnvCandidate {
  id: string;
  name: string;
  detail: string;
  anthropic: boolean;
  openai: boolean;
}

export interface EnvToolState {
  tool: Tool;
  id: string | null;
  name: string | null;
  endpoint: string | null;
  error: string | null;
  note: string | null;
}

export interface EnvExport {
  group: { id: string; name: string } | null;
  vars: EnvVar[];
  conflicts: EnvConflict[];
  invalid: EnvInvalid[];
  no_env: number;
  candidates: EnvCandidate[];
  tools: EnvToolState[];
  shell: string;
}
