// The files section's cache rows: the limit of the originals kept on this device, what the cache
// holds now as a bar against that limit, and clearing it. The totals are read when the page opens
// and whenever the limit changes.
import { useCallback, useEffect, useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { FileCacheInfo, Settings, SettingsPatch } from "../../api/types";
import { Spinner } from "../../components/basics";
import { Tip } from "../../components/Tip";
import { formatSize } from "../../lib/format";
import { cacheBarShares, kChoices } from "../../lib/settings";
import { useLatestLoad } from "../../stores/useEvent";
import { ChoiceControl, SettingsRow } from "./SettingsParts";

const kSpared = "离线可用和还没上传的文件不会清理";

export function FileCacheRows(props: { settings: Settings; onSave: (patch: SettingsPatch) => Promise<void> }) {
  const { settings, onSave } = props;
  const [info, setInfo] = useState<FileCacheInfo | null>(null);
  const [clearing, setClearing] = useState(false);
  const load = useLatestLoad();
  const reload = useCallback(
    () => load(() => call("file_cache_info"), (r) => (r.ok ? setInfo(r.value) : console.error("file_cache_info", r.error))),
    [load],
  );
  useEffect(reload, [reload, settings.file_cache_mb]);

  const clear = () => {
    setClearing(true);
    call("file_cache_clear")
      .then(
        (freed) =>
          freed > 0
            ? toast.success(`已释放 ${formatSize(freed)}`, { description: kSpared })
            : toast.success("没有可以清理的缓存", { description: kSpared }),
        (e) => toast.error(errorMessage(e)),
      )
      .finally(() => {
        setClearing(false);
        reload();
      });
  };

  const size = (bytes: number | undefined) => (bytes === undefined ? "—" : formatSize(bytes));
  const shares = info && cacheBarShares(info, settings.file_cache_mb);
  return (
    <>
      <SettingsRow label="本机缓存上限" hint="超过后自动清掉最久没打开的原文件，需要时再下载；离线可用和还没上传的不清">
        <ChoiceControl
          choice={kChoices.file_cache_mb}
          value={settings.file_cache_mb}
          onChange={(v) => void onSave({ file_cache_mb: v })}
        />
      </SettingsRow>
      <div className="settings-row settings-row-stacked">
        <div className="settings-row-head">
          <div className="settings-row-label">
            <div>当前占用</div>
            <div className="cache-amounts">
              <span className="cache-amount cached">原文件缓存 {size(info?.cached_bytes)}</span>
              <span className="cache-amount pending">待上传 {size(info?.pending_bytes)}</span>
              <span className="cache-amount derived">缩略图 {size(info?.derived_bytes)}</span>
            </div>
          </div>
          <button type="button" className="btn btn-outline btn-sm" disabled={!info || clearing} onClick={clear}>
            {clearing && <Spinner size={12} />} 清空缓存
          </button>
        </div>
        <Tip text={`上限 ${shares ? formatSize(shares.limit) : "—"}`}>
          {/* A picture of the amounts written above it, against the limit. */}
          <div className="cache-bar" role="img" aria-label={`缓存占用，上限 ${shares ? formatSize(shares.limit) : "—"}`}>
            {shares && (
              <>
                <span className="cached" style={{ width: `${shares.cached}%` }} />
                <span className="pending" style={{ width: `${shares.pending}%` }} />
                <span className="derived" style={{ width: `${shares.derived}%` }} />
              </>
            )}
          </div>
        </Tip>
      </div>
    </>
  );
}
