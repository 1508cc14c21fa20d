// The settings page's update row: the running version with what the updater is doing or last
// found, and the way to check now or to see the newer release on the about page.
import { Spinner } from "../../components/basics";
import { updateStatusLine } from "../../lib/updateStatus";
import type { UpdateInfoStore } from "../../stores/updateInfo";
import { SettingsRow } from "../settings/SettingsParts";
import { checkForUpdates } from "./updateCheck";

export function UpdateRow(props: { update: UpdateInfoStore; onViewUpdate: () => void }) {
  const { status, set } = props.update;
  if (!status) return null;
  const line = updateStatusLine(status);
  const checking = status.phase === "checking";
  return (
    <SettingsRow label={`当前版本 v${status.current}`} hint={line.text} hintTone={line.tone ?? undefined}>
      {status.disabled ? undefined : status.available ? (
        <button className="btn btn-outline btn-sm" onClick={props.onViewUpdate}>
          查看更新
        </button>
      ) : (
        <button className="btn btn-outline btn-sm" disabled={status.phase !== "idle"} onClick={() => void checkForUpdates(set)}>
          {checking && <Spinner size={14} />} 检查更新
        </button>
      )}
    </SettingsRow>
  );
}
