// Comparing the versions of one secret file: each side's size, lines and origin, the keys with
// masked values (the differing ones first shown), and keeping one version.
import { useEffect, useState } from "react";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { SecretChoice, SecretDiff, SecretDiffSide, SecretFileRecord } from "../../api/types";
import { Alert, Spinner } from "../../components/basics";
import { relativeTime } from "../../lib/format";
import { secretSize } from "../../lib/secrets";
import { runSecretAction } from "./runAction";

type Side = "disk" | "vault" | "other";

export function SecretDiffView(props: { file: SecretFileRecord; otherName: string; onDone: () => void }) {
  const { id, updated_at } = props.file;
  const [diff, setDiff] = useState<SecretDiff | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [allKeys, setAllKeys] = useState(false);
  const [resolving, setResolving] = useState(false);

  // Loaded again when the file changes meanwhile (resolved elsewhere, a new pass).
  useEffect(() => {
    let live = true;
    setDiff(null);
    setError(null);
    call("secret_diff", { id }).then(
      (d) => live && setDiff(d),
      (e) => live && setError(errorMessage(e)),
    );
    return () => {
      live = false;
    };
  }, [id, updated_at]);

  const resolve = async (choice: SecretChoice) => {
    setResolving(true);
    const ok = await runSecretAction(call("secret_resolve", { id, choice }), "已处理，其余版本存进了历史版本");
    setResolving(false);
    if (ok) props.onDone();
  };

  const names: Record<Side, string> = { disk: "本机", vault: "保险库", other: props.otherName };
  const sides: Side[] = diff ? (["disk", "vault", "other"] as const).filter((s) => diff[s] !== null) : [];
  const differing = diff ? diff.keys.filter((k) => !k.same) : [];
  const shownKeys = diff ? (allKeys ? diff.keys : differing) : [];
  const sameCount = diff ? diff.keys.length - differing.length : 0;

  return (
    <>
      {error && <Alert>{error}</Alert>}
      {!diff && !error && (
        <div className="secret-note">
          <Spinner size={14} /> 正在对比…
        </div>
      )}
      {diff && (
        <>
          <div className="secret-sides">
            {sides.map((s) => (
              <SideCard key={s} name={names[s]} side={diff[s] as SecretDiffSide} />
            ))}
          </div>
          {diff.keys.length > 0 ? (
            <>
              {shownKeys.length > 0 ? (
                <div className="secret-keys-wrap">
                  <table className="secret-keys">
                    <thead>
                      <tr>
                        <th>键</th>
                        {sides.map((s) => (
                          <th key={s}>{names[s]}</th>
                        ))}
                      </tr>
                    </thead>
                    <tbody>
                      {shownKeys.map((k) => (
                        <tr key={k.key} className={k.same ? undefined : "differs"}>
                          <td className="mono">{k.key}</td>
                          {sides.map((s) => (
                            <td key={s} className="mono">
                              {k[s] ?? "（无）"}
                            </td>
                          ))}
                        </tr>
                      ))}
                    </tbody>
                  </table>
                </div>
              ) : (
                <p className="secret-note">所有键的值都相同，只有注释、空行或顺序不同</p>
              )}
              {sameCount > 0 && (
                <button className="btn btn-outline btn-sm secret-keys-toggle" onClick={() => setAllKeys(!allKeys)}>
                  {allKeys ? "只看不同的键" : `另有 ${sameCount} 个键相同，展开`}
                </button>
              )}
            </>
          ) : (
            <p className="secret-note">不是 KEY=VALUE 格式，无法逐项对比，只能按大小和修改时间判断。</p>
          )}
        </>
      )}
      <p className="secret-note">值只显示末 4 位，用来分辨是不是同一个值。</p>
      <div className="dialog-footer secret-foot">
        <button className="btn btn-outline btn-sm" disabled={resolving} onClick={props.onDone}>
          稍后处理
        </button>
        {diff?.other && (
          <button className="btn btn-outline btn-sm" disabled={resolving} onClick={() => void resolve("other")}>
            用 {props.otherName} 的版本
          </button>
        )}
        {diff?.disk && (
          <button className="btn btn-outline btn-sm" disabled={resolving} onClick={() => void resolve("disk")}>
            用本机版本
          </button>
        )}
        <button className="btn btn-primary btn-sm" disabled={resolving || !diff} onClick={() => void resolve("vault")}>
          用保险库版本
        </button>
      </div>
    </>
  );
}

function SideCard(props: { name: string; side: SecretDiffSide }) {
  const { side } = props;
  return (
    <div className="secret-side">
      <div className="secret-side-name">{props.name}</div>
      <div className="secret-row-meta">
        {secretSize(side.size)} · {side.lines} 行
      </div>
      {side.edited_on && (
        <div className="secret-row-meta">
          {side.edited_on} 修改{side.at !== null ? ` · ${relativeTime(side.at)}` : ""}
        </div>
      )}
    </div>
  );
}
