// The environment export as the export dialog shows it: its title, the variable tables, the
// problem lines and the entries of the tool selects.
import type { EnvCandidate, EnvExport, EnvToolState, EnvVar, EnvConflict, EnvInvalid, Tool } from "../api/types";
import { clipboardClearsText } from "./format";

export const kTools: { tool: Tool; label: string; text: string }[] = [
  { tool: "claude_code", label: "Claude Code", text: "导出 ANTHROPIC_BASE_URL 和认证变量" },
  { tool: "openai", label: "Codex / OpenAI SDK", text: "导出 OPENAI_BASE_URL、OPENAI_API_KEY" },
];

export function exportTitle(exp: EnvExport | null): string {
  if (!exp) return "环境变量 · …";
  return "环境变量 · " + (exp.group ? `当前组「${exp.group.name}」` : "只用公用");
}

export interface VarTable {
  title: string;
  tool: Tool | null;
  vars: EnvVar[];
}

// One table per tool with that tool's variables, then the variables of no tool.
export function varTables(vars: EnvVar[]): VarTable[] {
  const tables: VarTable[] = [];
  for (const t of kTools) {
    const own = vars.filter((v) => v.tool === t.tool);
    if (own.length > 0) tables.push({ title: t.label, tool: t.tool, vars: own });
  }
  const rest = vars.filter((v) => v.tool === null);
  if (rest.length > 0) tables.push({ title: "各家自己的变量", tool: null, vars: rest });
  return tables;
}

const place = (fromGroup: boolean) => (fromGroup ? "当前组" : "公用");

export function conflictLine(c: EnvConflict): string {
  return `${c.env}：${c.names.join("、")}（都在${place(c.from_group)}里）`;
}

export function invalidLine(invalid: EnvInvalid[]): string {
  const list = invalid.map((i) => `${i.name}（${i.env}）`).join("、");
  return `变量名不合法，已跳过：${list}。变量名只能用字母、数字和下划线，且不能以数字开头。`;
}

export function noEnvLine(n: number): string {
  return `另有 ${n} 个 Key 没选服务商（或服务商没有约定的变量名）也没填环境变量名，不会导出。`;
}

export function placeChip(v: EnvVar): string | null {
  return v.tool === null ? place(v.from_group) : null;
}

export interface ToolOption {
  value: string;
  label: string;
  disabled: boolean;
}

// The entries of one tool's select: none, a stale stored key, then every candidate, disabled
// when it has no address for the tool's protocol.
export function toolOptions(tool: Tool, state: EnvToolState | undefined, candidates: EnvCandidate[]): ToolOption[] {
  const options: ToolOption[] = [{ value: "", label: "不指定", disabled: false }];
  const stored = state?.id ?? null;
  if (stored && !candidates.some((c) => c.id === stored))
    options.push({ value: stored, label: "已失效的 Key", disabled: false });
  for (const c of candidates) {
    const usable = tool === "claude_code" ? c.anthropic : c.openai;
    options.push({
      value: c.id,
      label: `${c.name} · ${c.detail}` + (usable ? "" : "（没有这个协议的入口）"),
      disabled: !usable,
    });
  }
  return options;
}

export function canCopy(exp: EnvExport | null): boolean {
  return !!exp && exp.conflicts.length === 0 && exp.vars.length > 0;
}

export function footerText(exp: EnvExport | null, clearSecs: number | null): string {
  const shell = exp?.shell ?? "shell";
  return `复制的是 ${shell} 命令，${clipboardClearsText(clearSecs)}。粘贴到终端执行后，再在同一个终端里启动 Agent（如 claude、codex）。`;
}
