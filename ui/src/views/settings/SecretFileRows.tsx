// The repositories section's rows of the secret files: automatic two-way sync, and the file-name
// patterns a scan suggests, saved when the typed list differs from the stored one.
import { useEffect, useState } from "react";
import type { Settings, SettingsPatch } from "../../api/types";
import { Switch } from "../../components/inputs";
import { changedPatterns } from "../../lib/settings";
import { SettingsRow } from "./SettingsParts";

export function SecretFileRows(props: { settings: Settings; onSave: (patch: SettingsPatch) => Promise<void> }) {
  const { settings, onSave } = props;
  const stored = settings.secret_patterns;
  const [text, setText] = useState(stored.join(", "));
  useEffect(() => setText(stored.join(", ")), [stored]);

  const commit = () => {
    const next = changedPatterns(text, stored);
    if (next) void onSave({ secret_patterns: next });
  };

  return (
    <>
      <SettingsRow
        label="密档自动同步"
        hint="本机改动自动存进保险库，保险库有新版本自动写入本机；关闭后需要在仓库页手动处理"
      >
        <Switch
          label="密档自动同步"
          checked={settings.secret_auto}
          onCheckedChange={(v) => void onSave({ secret_auto: v })}
        />
      </SettingsRow>
      <div className="settings-row settings-row-stacked">
        <div className="settings-row-head">
          <div className="settings-row-label">
            <div>密档候选文件</div>
            <div className="settings-hint">扫描仓库时推荐的文件，逗号分隔。不含 / 的只看文件名；*.example 等样例文件不推荐</div>
          </div>
          <button className="btn btn-outline btn-sm" onClick={() => void onSave({ secret_patterns: [] })}>
            恢复默认
          </button>
        </div>
        <div className="input-wrap settings-patterns">
          <input
            className="input mono"
            aria-label="密档候选文件"
            spellCheck={false}
            value={text}
            onChange={(e) => setText(e.target.value)}
            onBlur={commit}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                commit();
              }
            }}
          />
        </div>
      </div>
    </>
  );
}
