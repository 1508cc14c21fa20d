// The environment export: what the current group and the common keys would export, the key
// each AI tool uses, and copying the shell lines through the back end's clipboard.
import { AlertTriangle, Loader2 } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { EnvExport, Tool } from "../../api/types";
import { Alert, Chip } from "../../components/basics";
import { Dialog } from "../../components/Dialog";
import { clipboardClearsText } from "../../lib/format";
import { Select } from "../../components/Select";
import {
  canCopy, conflictLine, exportTitle, footerText, invalidLine, kTools, noEnvLine, placeChip,
  toolOptions, varTables,
} from "../../lib/envExport";
import { useEvent, useLatestLoad } from "../../stores/useEvent";

export function EnvExportPanel(props: { open: boolean; onOpenChange: (open: boolean) => void; clearSecs: number | null }) {
  const { open, clearSecs } = props;
  const [exp, setExp] = useState<EnvExport | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [copying, setCopying] = useState(false);
  const start = useLatestLoad();

  const load = useCallback(() => {
    if (!open) return;
    start(
      () => call("apikey_env"),
      (r) => {
        if (r.ok) {
          setExp(r.value);
          setError(null);
        } else setError(errorMessage(r.error));
      },
    );
  }, [open, start]);

  useEffect(() => {
    if (open) {
      setExp(null);
      setError(null);
    }
    load();
  }, [open, load]);
  useEvent("items-changed", load);

  const setTarget = (tool: Tool, id: string) =>
    call("apikey_set_target", { tool, id: id === "" ? null : id }).then(load, (e) => setError(errorMessage(e)));

  const copy = () => {
    setCopying(true);
    call("apikey_copy_env").then(
      (n) => {
        setCopying(false);
        toast.success(`已复制 ${n ?? exp?.vars.length ?? 0} 个环境变量`, {
          description: `粘贴到终端执行，${clipboardClearsText(clearSecs)}`,
        });
        props.onOpenChange(false);
      },
      (e) => {
        setCopying(false);
        toast.error(errorMessage(e));
      },
    );
  };

  const empty = exp && exp.vars.length === 0 && exp.conflicts.length === 0;
  return (
    <Dialog
      open={open}
      onOpenChange={props.onOpenChange}
      title={exportTitle(exp)}
      description="取当前组和公用的 Key，按各自的环境变量名导出，同名以当前组为准；其他组的 Key 不参与。下面指定的工具后端按组记，只对这台电脑生效。"
      width="40rem"
      className="env-export"
    >
      {!exp && !error && (
        <p className="muted">
          <Loader2 size={14} className="spin" /> 正在读取…
        </p>
      )}
      {error && <Alert>{error}</Alert>}
      {exp && (
        <div className="env-body">
          <div className="tool-cards">
            {kTools.map((t) => {
              const state = exp.tools.find((s) => s.tool === t.tool);
              return (
                <div className="tool-card" key={t.tool} data-tool={t.tool}>
                  <div className="tool-title">{t.label}</div>
                  <div className="tool-text">{t.text}</div>
                  <Select
                    label={t.label}
                    value={state?.id ?? ""}
                    onChange={(v) => setTarget(t.tool, v)}
                    options={toolOptions(t.tool, state, exp.candidates)}
                  />
                  {state?.endpoint && <div className="tool-endpoint mono">{state.endpoint}</div>}
                  {state?.error && <div className="tool-error">{state.error}</div>}
                  {state?.note && <div className="tool-note">{state.note}</div>}
                </div>
              );
            })}
          </div>
          {varTables(exp.vars).map((table) => (
            <section className="var-table" key={table.title}>
              <div className="var-table-title">{table.title}</div>
              {table.vars.map((v) => (
                <div className="var-row" key={v.env}>
                  <span className="mono var-name">{v.env}</span>
                  {v.by_convention && v.tool === null && <Chip small>约定</Chip>}
                  {v.value === null && <span className="var-key">{v.name}</span>}
                  <span className="mono masked var-value">{v.masked}</span>
                  {placeChip(v) && (
                    <Chip small tone={v.from_group ? "brand" : "gray"}>
                      {placeChip(v)}
                    </Chip>
                  )}
                </div>
              ))}
            </section>
          ))}
          {empty && (
            <div className="env-empty">
              <div className="env-empty-title">没有可以导出的变量。</div>
              <p className="muted">
                给 Key 选上服务商（如 DeepSeek），就会按约定导出为 DEEPSEEK_API_KEY；也可以在“环境变量名”里自己填。
              </p>
            </div>
          )}
          {exp.conflicts.length > 0 && (
            <Alert tone="amber">
              <div>
                <AlertTriangle size={14} /> 这些变量名有多个 Key，无法决定用哪个：
              </div>
              {exp.conflicts.map((c) => (
                <div key={c.env} className="mono">
                  {conflictLine(c)}
                </div>
              ))}
              <div>给其中一个换个变量名，或把它挪到别的分组。</div>
            </Alert>
          )}
          {exp.invalid.length > 0 && <Alert tone="amber">{invalidLine(exp.invalid)}</Alert>}
          {exp.no_env > 0 && <p className="muted">{noEnvLine(exp.no_env)}</p>}
        </div>
      )}
      <p className="muted env-foot">{footerText(exp, clearSecs)}</p>
      <div className="dialog-footer">
        <button className="btn btn-outline" onClick={() => props.onOpenChange(false)}>
          关闭
        </button>
        <button className="btn btn-primary" onClick={copy} disabled={!canCopy(exp) || copying}>
          {copying ? "复制中…" : "复制 export 命令"}
        </button>
      </div>
    </Dialog>
  );
}
