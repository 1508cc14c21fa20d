// Adding secret files: the scan's candidates with their suggested scope, paths typed by hand, and
// tracking the chosen ones (with the local exclude rule for a file git does not ignore yet).
import { useEffect, useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { SecretCandidate, SecretScope } from "../../api/types";
import { Alert, Chip, Spinner } from "../../components/basics";
import { Checkbox } from "../../components/inputs";
import {
  kScopeLabels, manualCandidate, manualPath, preselected, secretSize, selectable,
} from "../../lib/secrets";

export function SecretAddView(props: { repoId: string; onDone: () => void }) {
  const { repoId } = props;
  const [candidates, setCandidates] = useState<SecretCandidate[] | null>(null);
  const [chosen, setChosen] = useState<Set<string>>(new Set());
  const [scopes, setScopes] = useState<Map<string, SecretScope>>(new Map());
  const [error, setError] = useState<string | null>(null);
  const [typed, setTyped] = useState("");
  const [adding, setAdding] = useState(false);

  useEffect(() => {
    let live = true;
    call("secret_scan", { repoId }).then(
      (found) => {
        if (!live) return;
        setCandidates(found);
        setChosen(new Set(found.filter(preselected).map((c) => c.path)));
        setScopes(new Map(found.map((c) => [c.path, c.suggested_scope])));
      },
      (e) => {
        if (!live) return;
        setError(errorMessage(e));
        setCandidates([]);
      },
    );
    return () => {
      live = false;
    };
  }, [repoId]);

  const toggle = (c: SecretCandidate, on: boolean) => {
    if (!selectable(c)) return;
    setChosen((s) => {
      const next = new Set(s);
      if (on) next.add(c.path);
      else next.delete(c.path);
      return next;
    });
  };
  const chooseScope = (c: SecretCandidate, scope: SecretScope) => {
    setScopes((m) => new Map(m).set(c.path, scope));
    toggle(c, true);
  };
  const addTyped = () => {
    const path = manualPath(typed);
    setTyped("");
    if (!path || !candidates || candidates.some((c) => c.path === path)) return;
    const c = manualCandidate(path);
    setCandidates([...candidates, c]);
    setScopes((m) => new Map(m).set(path, c.suggested_scope));
    setChosen((s) => new Set(s).add(path));
  };

  const selected = (candidates ?? []).filter((c) => selectable(c) && chosen.has(c.path));
  const add = async () => {
    setAdding(true);
    try {
      const entries = selected.map((c) => ({
        path: c.path,
        scope: scopes.get(c.path) ?? c.suggested_scope,
        exclude: !c.ignored,
      }));
      const result = await call("secret_track", { repoId, entries });
      if (result.failed.length === 0) toast.success(`已添加 ${result.added} 个密档`);
      else
        toast.warning(`添加 ${result.added} 个，${result.failed.length} 个失败`, {
          description: (
            <div className="secret-failures">
              {result.failed.map((f) => (
                <div key={f.path}>
                  {f.path}：{f.message}
                </div>
              ))}
            </div>
          ),
        });
      if (result.added > 0) props.onDone();
    } catch (e) {
      toast.error(errorMessage(e));
    } finally {
      setAdding(false);
    }
  };

  return (
    <>
      {error && <Alert>{error}</Alert>}
      {!candidates && (
        <div className="secret-note">
          <Spinner size={14} /> 正在扫描…
        </div>
      )}
      {candidates && candidates.length === 0 && !error && (
        <p className="secret-note">没有找到候选文件，可以在下面手动输入路径</p>
      )}
      {candidates && candidates.length > 0 && (
        <ul className="secret-candidates">
          {candidates.map((c) => {
            const tracked = c.tracked_id !== null;
            const on = tracked || chosen.has(c.path);
            return (
              <li
                key={c.path}
                className={"secret-candidate" + (selectable(c) ? " selectable" : "")}
                data-path={c.path}
                onClick={() => toggle(c, !chosen.has(c.path))}
              >
                <span onClick={(e) => e.stopPropagation()}>
                  <Checkbox
                    checked={on}
                    disabled={!selectable(c)}
                    label={c.path}
                    onCheckedChange={(v) => toggle(c, v)}
                  />
                </span>
                <div className="secret-candidate-main">
                  <span className="mono secret-path">{c.path}</span>
                  {c.size > 0 && <span className="secret-row-meta">{secretSize(c.size)}</span>}
                  {!c.ignored && !tracked && <span className="secret-warn">没被 git 忽略，会加进本机排除</span>}
                </div>
                {tracked ? (
                  <Chip tone="green" small>
                    已跟踪
                  </Chip>
                ) : c.too_large ? (
                  <Chip tone="red" small>
                    超过 256 KB
                  </Chip>
                ) : (
                  <ScopeSwitch value={scopes.get(c.path) ?? c.suggested_scope} onChange={(s) => chooseScope(c, s)} />
                )}
              </li>
            );
          })}
        </ul>
      )}
      <div className="secret-manual">
        <div className="input-wrap">
          <input
            className="input mono"
            value={typed}
            placeholder="手动添加：仓库内的相对路径，如 config/secrets.yml"
            aria-label="手动添加的路径"
            spellCheck={false}
            disabled={!candidates}
            onChange={(e) => setTyped(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                addTyped();
              }
            }}
          />
        </div>
        <button className="btn btn-outline btn-sm" disabled={!candidates} onClick={addTyped}>
          加入列表
        </button>
      </div>
      <div className="dialog-footer secret-foot">
        <span className="secret-foot-hint">“本机”只写回这台电脑；带 .local 的文件默认本机</span>
        <button className="btn btn-outline btn-sm" disabled={adding} onClick={props.onDone}>
          取消
        </button>
        <button className="btn btn-primary btn-sm" disabled={adding || selected.length === 0} onClick={() => void add()}>
          {adding ? "添加中…" : `添加 ${selected.length} 个`}
        </button>
      </div>
    </>
  );
}

// The two scopes side by side; a choice does not reach the row under it.
function ScopeSwitch(props: { value: SecretScope; onChange: (scope: SecretScope) => void }) {
  return (
    <div className="segmented secret-scope" role="radiogroup" aria-label="范围" onClick={(e) => e.stopPropagation()}>
      {(["all", "device"] as const).map((s) => (
        <button
          key={s}
          type="button"
          role="radio"
          aria-checked={props.value === s}
          className={"segment" + (props.value === s ? " on" : "")}
          onClick={() => props.onChange(s)}
        >
          {kScopeLabels[s]}
        </button>
      ))}
    </div>
  );
}
